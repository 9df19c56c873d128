#include "simhost/check/harness/process_pool.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace simhost::check {

struct ProcessPool::Task {
    std::string Check;
    std::string Plan;
    const std::string* Path = nullptr;
    DWORD QuietMs = 0;
    const std::wstring* Options = nullptr;
    HANDLE Thread = nullptr;
    bool Started = false;
    bool Done = false;
    Fetched Result;
};

namespace {

DWORD WINAPI RunTask(void* argument)
{
    auto& task = *static_cast<ProcessPool::Task*>(argument);
    const DWORD began = GetTickCount();
    try {
        task.Result.Run =
            RunInItsProcess(task.Check, *task.Path, task.QuietMs, *task.Options, task.Result.JobProblem, task.Plan);
    } catch (const std::exception& failed) {
        task.Result.Run.Seen = {Outcome::Fail, std::string("the checker could not run its process: ") + failed.what()};
    }
    task.Result.Milliseconds = GetTickCount() - began;
    return 0;
}

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
ProcessPool::ProcessPool(std::uint32_t size, std::vector<std::string> checks, const std::string& path, DWORD quietMs,
                         const std::wstring& options)
    : size_(std::clamp<std::uint32_t>(size, 1, MostAtOnce)), checks_(std::move(checks)), path_(path),
      quietMs_(quietMs), options_(options), tasks_(checks_.size())
{
}

ProcessPool::~ProcessPool()
{
    // Those never fetched (a plug-in Windows refused) end as they would:
    // each within its time limit.
    while (running_ > 0) {
        WaitForOne();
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
    task->Path = &path_;
    task->QuietMs = quietMs_;
    task->Options = &options_;
    tasks_[place] = std::move(task);
    StartWhatMay();
}

void ProcessPool::StartWhatMay()
{
    for (std::unique_ptr<Task>& task : tasks_) {
        if (running_ >= size_) {
            return;
        }
        if (task == nullptr || task->Started) {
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

void ProcessPool::WaitForOne()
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
        return;
    }
    const DWORD ended = WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), FALSE, INFINITE);
    if (ended >= WAIT_OBJECT_0 && ended < WAIT_OBJECT_0 + threads.size()) {
        Task& task = *of.at(ended - WAIT_OBJECT_0);
        CloseHandle(task.Thread);
        task.Thread = nullptr;
        task.Done = true;
        --running_;
    }
}

Fetched ProcessPool::Fetch(std::size_t place)
{
    if (place >= tasks_.size() || tasks_[place] == nullptr) {
        Fetched none;
        none.Run.Seen = {Outcome::Fail, "the checker asked for a check's process before its plan"};
        return none;
    }
    while (!tasks_[place]->Done) {
        StartWhatMay();
        WaitForOne();
    }
    Fetched fetched = std::move(tasks_[place]->Result);
    tasks_[place].reset();
    StartWhatMay();
    return fetched;
}

}  // namespace simhost::check
