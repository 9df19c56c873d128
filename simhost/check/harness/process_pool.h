// The checks' processes a few at once, each watched from a thread of the
// checker's own, their results handed back in the order they are asked
// for. A process starts once its plan is known, those nearest the front
// first.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "simhost/check/harness/check_process.h"
#include "simhost/check/harness/child_verdict.h"

namespace simhost::check {

struct Fetched {
    Gathered Run;
    DWORD Milliseconds = 0;  // its process's own time, start to end
    std::string JobProblem;
};

// What runs one check, given its name and plan, on a thread of the pool's.
using CheckRunner = std::function<Fetched(const std::string& check, const std::string& plan)>;
// WaitForMultipleObjects, or a stand-in that fails as it may.
using WaitForAny = DWORD(WINAPI*)(DWORD count, const HANDLE* handles, BOOL all, DWORD milliseconds);

class ProcessPool {
public:
    // `checks`: the names of the checks run in processes, in the order
    // they are fetched.
    ProcessPool(std::uint32_t size, std::vector<std::string> checks, CheckRunner run,
                WaitForAny wait = &WaitForMultipleObjects);
    ~ProcessPool();
    ProcessPool(const ProcessPool&) = delete;
    ProcessPool& operator=(const ProcessPool&) = delete;
    ProcessPool(ProcessPool&&) = delete;
    ProcessPool& operator=(ProcessPool&&) = delete;

    [[nodiscard]] std::size_t Size() const { return checks_.size(); }
    // The plan of the check at `place` (empty: nothing stepped): it may run
    // from now on.
    void Plan(std::size_t place, const std::string& plan);
    // What the check at `place` said; its plan was given. A FAIL when the
    // checker could not wait for its thread.
    [[nodiscard]] Fetched Fetch(std::size_t place);

    struct Task;

private:
    void StartWhatMay();
    // False, with the system's error, when the wait itself failed.
    [[nodiscard]] bool WaitForOne(DWORD& error);
    void Ended(Task& task);

    std::uint32_t size_;
    std::vector<std::string> checks_;
    CheckRunner run_;
    WaitForAny wait_;
    std::vector<std::unique_ptr<Task>> tasks_;  // by place: planned, running, done
    std::size_t running_ = 0;
};

}  // namespace simhost::check
