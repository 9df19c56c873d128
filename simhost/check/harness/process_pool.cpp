#include "simhost/check/harness/process_pool.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "simhost/files.h"

namespace simhost::check {

struct ProcessPool::Task {
    std::string Check;
    std::string Plan;
    const CheckRunner* Run = nullptr;
    HANDLE Thread = nullptr;
    bool Started = false;
    bool Done = false;
    bool Taken = false;  // handed back, or given up on while its thread runs
    Fetched Result;
};

namespace {

DWORD WINAPI RunTask(void* argument)
{
    auto& task = *static_cast<ProcessPool::Task*>(argument);
    const DWORD began = GetTickCount();
    try {
        task.Result = (*task.Run)(task.Check, task.Plan);
    } catch (const std::exception& failed) {
        task.Result.Run.Seen = {Outcome::Fail, std::string("the checker could not run its process: ") + failed.what()};
    }
    task.Result.Milliseconds = GetTickCount() - began;
    return 0;
}

}  // namespace

ProcessPool::ProcessPool(std::uint32_t size, std::vector<std::string> checks, CheckRunner run, WaitForAny wait)
    : size_(std::clamp<std::uint32_t>(size, 1, MostAtOnce)), checks_(std::move(checks)), run_(std::move(run)),
      wait_(wait), tasks_(checks_.size())
{
}

ProcessPool::~ProcessPool()
{
    // Those never fetched (a plug-in Windows refused) end as they would:
    // each within its time limit. Their threads use their tasks to the end,
    // so where the wait fails the threads are looked at one by one.
    while (running_ > 0) {
        DWORD error = 0;
        if (WaitForOne(error)) {
            continue;
        }
        for (std::unique_ptr<Task>& task : tasks_) {
            DWORD code = STILL_ACTIVE;
            if (task != nullptr && task->Thread != nullptr && GetExitCodeThread(task->Thread, &code) != FALSE &&
                code != STILL_ACTIVE) {
                Ended(*task);
            }
        }
        Sleep(20);
    }
}

void ProcessPool::Plan(std::size_t place, const std::string& plan)
{
    if (place >= tasks_.size() || tasks_[place] != nullptr) {
        return;
    }
    auto task = std::make_unique<Task>();
    task->Check = checks_[place];
    task->Plan = plan;
    task->Run = &run_;
    tasks_[place] = std::move(task);
    StartWhatMay();
}

void ProcessPool::StartWhatMay()
{
    for (std::unique_ptr<Task>& task : tasks_) {
        if (running_ >= size_) {
            return;
        }
        if (task == nullptr || task->Started || task->Taken) {
            continue;
        }
        task->Started = true;
        task->Thread = CreateThread(nullptr, 0, &RunTask, task.get(), 0, nullptr);
        if (task->Thread == nullptr) {
            RunTask(task.get());  // here, then
            task->Done = true;
        } else {
            ++running_;
        }
    }
}

void ProcessPool::Ended(Task& task)
{
    CloseHandle(task.Thread);
    task.Thread = nullptr;
    task.Done = true;
    --running_;
}

bool ProcessPool::WaitForOne(DWORD& error)
{
    std::vector<HANDLE> threads;
    std::vector<Task*> of;
    for (const std::unique_ptr<Task>& task : tasks_) {
        if (task != nullptr && task->Thread != nullptr) {
            threads.push_back(task->Thread);
            of.push_back(task.get());
        }
    }
    if (threads.empty()) {
        return true;
    }
    const DWORD ended = wait_(static_cast<DWORD>(threads.size()), threads.data(), FALSE, INFINITE);
    if (ended >= WAIT_OBJECT_0 && ended < WAIT_OBJECT_0 + threads.size()) {
        Ended(*of.at(ended - WAIT_OBJECT_0));
        return true;
    }
    // WAIT_FAILED, or what no wait on threads for ever returns.
    error = ended == WAIT_FAILED ? GetLastError() : ended;
    return false;
}

Fetched ProcessPool::Fetch(std::size_t place)
{
    if (place >= tasks_.size() || tasks_[place] == nullptr || tasks_[place]->Taken) {
        Fetched none;
        none.Run.Seen = {Outcome::Fail, "the checker asked for a check's process before its plan"};
        return none;
    }
    Task& task = *tasks_[place];
    while (!task.Done) {
        StartWhatMay();
        DWORD error = 0;
        if (!WaitForOne(error)) {
            // Its thread may still write its result: the task stays until
            // that thread ends, and what it says is never read.
            task.Taken = true;
            Fetched failed;
            failed.Run.Seen = {Outcome::Fail, "the checker could not wait for its process: " + SystemMessage(error)};
            return failed;
        }
    }
    Fetched fetched = std::move(task.Result);
    tasks_[place].reset();
    StartWhatMay();
    return fetched;
}

}  // namespace simhost::check
