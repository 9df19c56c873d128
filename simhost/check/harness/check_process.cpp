#include "simhost/check/harness/check_process.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>

#include "simhost/check/harness/quiet_clock.h"
#include "simhost/cp932.h"
#include "simhost/files.h"

namespace simhost::check {

namespace {

// A handle closed on every way out.
class Owned {
public:
    Owned() = default;
    explicit Owned(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Owned() { Reset(); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&&) = delete;
    Owned& operator=(Owned&&) = delete;
    [[nodiscard]] HANDLE Get() const { return handle_; }
    HANDLE* Out() { Reset(); return &handle_; }
    void Reset()
    {
        if (handle_ != nullptr) {
            CloseHandle(handle_);
            handle_ = nullptr;
        }
    }

private:
    HANDLE handle_ = nullptr;
};

// The jobs running now, for an interrupt of the checker: Ctrl+C and the
// like end their processes before the checker ends. A place for each
// process that may run at once.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
std::array<std::atomic<HANDLE>, MostAtOnce> RunningJobs{};

BOOL WINAPI EndJobOnInterrupt(DWORD /*event*/)
{
    for (std::atomic<HANDLE>& running : RunningJobs) {
        if (HANDLE job = running.load(); job != nullptr) {
            TerminateJobObject(job, 0);
        }
    }
    return FALSE;  // and the checker ends as it would
}

// Set while one process is started: the only time the handles made for it
// may be inherited, so that no other check's process gets them.
std::atomic_flag Starting = ATOMIC_FLAG_INIT;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

class StartingOne {
public:
    StartingOne()
    {
        while (Starting.test_and_set(std::memory_order_acquire)) {
            Sleep(1);
        }
    }
    ~StartingOne() { Starting.clear(std::memory_order_release); }
    StartingOne(const StartingOne&) = delete;
    StartingOne& operator=(const StartingOne&) = delete;
    StartingOne(StartingOne&&) = delete;
    StartingOne& operator=(StartingOne&&) = delete;
};

// A job whose processes all end with it, on every way out: Windows 2000
// has no flag that ends them when its last handle closes.
class Job {
public:
    Job() : job_(CreateJobObjectW(nullptr, nullptr))
    {
        static const bool handled = SetConsoleCtrlHandler(&EndJobOnInterrupt, TRUE) != FALSE;
        (void)handled;
        for (std::atomic<HANDLE>& running : RunningJobs) {
            HANDLE none = nullptr;
            if (running.compare_exchange_strong(none, job_.Get())) {
                place_ = &running;
                break;
            }
        }
    }
    ~Job()
    {
        if (place_ != nullptr) {
            place_->store(nullptr);
        }
        if (job_.Get() != nullptr) {
            TerminateJobObject(job_.Get(), 0);
        }
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    Job(Job&&) = delete;
    Job& operator=(Job&&) = delete;
    // Why the process is not in it, or empty.
    [[nodiscard]] std::string Take(HANDLE process) const
    {
        if (job_.Get() == nullptr) {
            return "no job object could be made";
        }
        if (AssignProcessToJobObject(job_.Get(), process) == FALSE) {
            return SystemMessage(GetLastError());
        }
        return {};
    }

private:
    Owned job_;
    std::atomic<HANDLE>* place_ = nullptr;
};

std::string Mark()
{
    static std::atomic<std::uint32_t> runs{0};
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const std::uint64_t seed = static_cast<std::uint64_t>(now.QuadPart) ^
                               (static_cast<std::uint64_t>(GetTickCount()) << 32U) ^
                               (static_cast<std::uint64_t>(GetCurrentProcessId()) << 16U) ^ ++runs ^
                               (static_cast<std::uint64_t>(GetCurrentThreadId()) << 40U) ^
                               static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&now));
    return MakeMark(seed);
}

// What waits in a pipe, without blocking, a bounded amount a round; the
// first `keep` bytes are kept, all are counted.
void Drain(HANDLE pipe, std::string& into, std::size_t keep, std::uint64_t& total)
{
    DWORD available = 0;
    for (int round = 0; round < 16 && PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) != FALSE &&
                        available > 0;
         ++round) {
        std::array<char, 4096> chunk{};
        DWORD read = 0;
        if (ReadFile(pipe, chunk.data(), std::min<DWORD>(available, chunk.size()), &read, nullptr) == FALSE) {
            return;
        }
        total += read;
        if (into.size() < keep) {
            into.append(chunk.data(), std::min<std::size_t>(read, keep - into.size()));
        }
    }
}

constexpr DWORD StartAllowanceMs = 60000;

std::wstring Self()
{
    // Before Vista a path that fills the buffer comes without its NUL.
    std::array<wchar_t, MAX_PATH + 1> self{};
    GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size() - 1));
    return self.data();
}

// The complete lines of the report so far, decoded; what is left is the
// start of the next. False when a line is none of the checker's.
bool TakeLines(std::string& pending, std::string_view mark, ChildRun& run)
{
    std::size_t at = 0;
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', at)) {
        const std::string_view line = std::string_view(pending).substr(at, end - at);
        std::optional<Decoded> message = DecodeMessage(mark, line);
        if (!message.has_value()) {
            run.Problem = std::string(line.substr(0, OutputKept));
            return false;
        }
        run.Messages.push_back(std::move(*message));
        at = end + 1;
    }
    pending.erase(0, at);
    if (pending.size() > MessageRoom) {
        run.Problem = pending.substr(0, OutputKept);
        return false;
    }
    return true;
}

}  // namespace

ChildRun RunCheckProcess(std::string_view check, const std::string& path, DWORD quietMs, const std::wstring& options,
                         const std::string& plan)
{
    ChildRun run;
    Owned reportRead;
    Owned reportWrite;
    Owned outputRead;
    Owned outputWrite;
    if (CreatePipe(reportRead.Out(), reportWrite.Out(), nullptr, 0) == FALSE ||
        CreatePipe(outputRead.Out(), outputWrite.Out(), nullptr, 0) == FALSE) {
        run.Problem = SystemMessage(GetLastError());
        return run;
    }
    Owned nothing(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr));
    const std::string mark = Mark();
    bool valid = false;
    std::wstring commandLine = L"\"" + Self() + L"\" --check-one " + Utf8ToUtf16(check, valid) + L" --dll \"" +
                               Utf8ToUtf16(path, valid) + L"\" --report " +
                               Utf8ToUtf16(std::to_string(reinterpret_cast<std::uintptr_t>(reportWrite.Get())) + ":" +
                                               mark + (plan.empty() ? "" : ":" + plan),
                                           valid) +
                               options;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing.Get();
    startup.hStdOutput = outputWrite.Get();
    startup.hStdError = outputWrite.Get();
    PROCESS_INFORMATION process{};
    bool created = false;
    DWORD error = 0;
    {
        const StartingOne starting;
        // Nothing of the checker's own reaches the check's process but the
        // three handles made for it.
        for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
            SetHandleInformation(GetStdHandle(which), HANDLE_FLAG_INHERIT, 0);
        }
        for (const HANDLE given : {reportWrite.Get(), outputWrite.Get(), nothing.Get()}) {
            SetHandleInformation(given, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        }
        // Suspended until it is in its job; detached, as a host's process
        // has no console for it.
        created = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                 CREATE_SUSPENDED | DETACHED_PROCESS, nullptr, nullptr, &startup, &process) != FALSE;
        error = GetLastError();
        reportWrite.Reset();
        outputWrite.Reset();
        nothing.Reset();
    }
    if (!created) {
        run.Problem = SystemMessage(error);
        return run;
    }
    const Owned child(process.hProcess);
    const Owned thread(process.hThread);
    const Job job;
    run.JobProblem = job.Take(child.Get());
    ResumeThread(thread.Get());

    std::string pending;
    std::uint64_t reportBytes = 0;
    QuietClock clock(GetTickCount());
    bool ended = false;
    for (;;) {
        const std::uint64_t before = reportBytes;
        Drain(reportRead.Get(), pending, ReportLimit, reportBytes);
        Drain(outputRead.Get(), run.Output, OutputKept, run.OutputBytes);
        const DWORD quiet = clock.Round(GetTickCount(), reportBytes != before);
        if (reportBytes > ReportLimit) {
            run.How = ChildRun::End::Flooded;
            break;
        }
        if (!TakeLines(pending, mark, run)) {
            run.How = ChildRun::End::Tampered;
            break;
        }
        if (ended) {
            run.How = ChildRun::End::Exited;
            break;
        }
        if (WaitForSingleObject(child.Get(), QuietClock::RoundWaitMs) == WAIT_OBJECT_0) {
            ended = true;  // one more round reads what is left
            continue;
        }
        // Nothing of the plug-in's runs before its process first reports:
        // the limit is on its calls, not on Windows starting a process
        // among others.
        const DWORD allowed = reportBytes == 0 ? std::max(quietMs, StartAllowanceMs) : quietMs;
        if (quietMs != 0 && quiet > allowed) {
            run.How = ChildRun::End::Quiet;
            break;
        }
    }
    if (run.How == ChildRun::End::Exited) {
        GetExitCodeProcess(child.Get(), &run.ExitStatus);
        run.AgreedExit = run.ExitStatus == AgreedExitStatus(mark);
    } else {
        TerminateProcess(child.Get(), 0);
        WaitForSingleObject(child.Get(), INFINITE);
    }
    return run;
}

}  // namespace simhost::check
