// The checker's own process: the table's checks in its order, those on the
// file here, each of the others in a process of its own (this program,
// started again with --check-one), the calling-convention checks gathered
// from all their calls; one line each.
#include <windows.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <vector>

#include "check_host.h"
#include "check_table.h"
#include "checks.h"
#include "pe_file.h"
#include "protocol.h"
#include "simhost/cp932.h"
#include "simhost/files.h"
#include "simhost/trace.h"

namespace simhost::check {

namespace {

constexpr DWORD HangLimitMs = 10000;

struct Line {
    std::string Name;
    Verdict Seen;
};

// What a check's own process said, line by line, until it ended or the
// time ran out.
struct ProcessRun {
    std::vector<Decoded> Messages;
    std::optional<DWORD> ExitStatus;  // none when it hung and was ended
    std::string StartProblem;
};

ProcessRun RunProcess(const std::wstring& commandLine)
{
    ProcessRun run;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (CreatePipe(&readEnd, &writeEnd, &inherit, 0) == FALSE) {
        run.StartProblem = SystemMessage(GetLastError());
        return run;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    std::wstring line = commandLine;
    const BOOL started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    CloseHandle(nothing);
    if (started == FALSE) {
        run.StartProblem = SystemMessage(GetLastError());
        CloseHandle(readEnd);
        return run;
    }
    CloseHandle(process.hThread);
    std::string pending;
    const DWORD start = GetTickCount();
    bool ended = false;
    for (;;) {
        DWORD available = 0;
        while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) != FALSE && available > 0) {
            std::array<char, 4096> chunk{};
            DWORD read = 0;
            if (ReadFile(readEnd, chunk.data(), std::min<DWORD>(available, chunk.size()), &read, nullptr) == FALSE) {
                break;
            }
            pending.append(chunk.data(), read);
        }
        if (ended) {
            break;
        }
        if (WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0) {
            ended = true;  // one more round reads what is left
            continue;
        }
        if (GetTickCount() - start > HangLimitMs) {
            TerminateProcess(process.hProcess, 0);
            WaitForSingleObject(process.hProcess, INFINITE);
            break;
        }
    }
    if (ended) {
        DWORD status = 0;
        GetExitCodeProcess(process.hProcess, &status);
        run.ExitStatus = status;
    }
    CloseHandle(process.hProcess);
    CloseHandle(readEnd);
    for (std::size_t at = 0; at < pending.size();) {
        const std::size_t end = std::min(pending.find('\n', at), pending.size());
        if (std::optional<Decoded> message = DecodeMessage(ReportMark, std::string_view(pending).substr(at, end - at))) {
            run.Messages.push_back(std::move(*message));
        }
        at = end + 1;
    }
    return run;
}

std::string ExceptionName(std::uint32_t code)
{
    switch (code) {
    case 0xC0000005: return " (access violation)";
    case 0xC00000FD: return " (stack overflow)";
    case 0xC0000094: return " (integer division by zero)";
    case 0xC000001D: return " (illegal instruction)";
    case 0xC0000096: return " (privileged instruction)";
    case 0x80000003: return " (breakpoint)";
    case 0xC000008E: return " (floating-point division by zero)";
    case 0xC0000090: return " (floating-point invalid operation)";
    case 0xC0000091: return " (floating-point overflow)";
    case 0xC00002B4: return " (floating-point faults, SSE)";
    case 0xC00002B5: return " (floating-point traps, SSE)";
    default: return {};
    }
}

// A CRASH line: code, address, module+offset, what was overrun.
std::string CrashReason(std::string_view said)
{
    const std::size_t space = said.find(' ');
    const std::string code(said.substr(0, space));
    std::string_view rest = space == std::string_view::npos ? std::string_view() : said.substr(space + 1);
    const std::size_t next = rest.find(' ');
    std::string where(rest.substr(0, next));
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    std::string detail;
    if (!rest.empty() && rest.find('+') != std::string_view::npos && rest.find('+') < rest.find(' ')) {
        const std::size_t after = rest.find(' ');
        where = std::string(rest.substr(0, after));
        rest = after == std::string_view::npos ? std::string_view() : rest.substr(after + 1);
    }
    if (!rest.empty()) {
        detail = ": it " + std::string(rest);
    }
    return "crashed with exception " + code + ExceptionName(static_cast<std::uint32_t>(std::stoul(code, nullptr, 16))) +
           " at " + where + detail;
}

// What a check's process said: its result, if it said one, the message
// boxes it caught and the calling-convention rules broken; `doing` ends as
// the last thing it started.
struct Said {
    std::optional<Verdict> Result;
    std::vector<std::string> Boxes;
    std::vector<std::pair<std::string, std::string>> Conventions;
    std::map<std::string, std::string> Breaches;  // by the rule's check; the latest, with its count
    std::string Doing = "loading";
    bool Crashed = false;
};

Said Understand(const std::vector<Decoded>& messages)
{
    Said said;
    for (const Decoded& message : messages) {
        const std::string& text = message.Text;
        switch (message.Kind) {
        case Message::Doing: said.Doing = text; break;
        case Message::Convention: {
            const auto [check, reason] = FirstWord(text);
            said.Conventions.emplace_back(check, reason);
            break;
        }
        case Message::Box: said.Boxes.push_back("during " + said.Doing + ": \"" + text + "\""); break;
        case Message::Entry:
            said.Result = Verdict{Outcome::NotRun, "not checked: calls entry " + text + " during " + said.Doing +
                                                       ", whose arguments this host does not know"};
            break;
        case Message::Crash:
            said.Result = Verdict{Outcome::Fail, CrashReason(text) + " during " + said.Doing};
            said.Crashed = true;
            break;
        case Message::Aligned:
            if (said.Crashed) {
                said.Result->Reason += ", entered with ESP at " + text + " mod 16";
            }
            break;
        case Message::Breach: {
            const auto [check, reason] = FirstWord(text);
            said.Breaches[std::string(check)] = reason;
            break;
        }
        case Message::Result: {
            const auto [kind, reason] = FirstWord(text);
            said.Result = Verdict{kind == "FAIL" ? Outcome::Fail : kind == "NOTRUN" ? Outcome::NotRun : Outcome::Pass,
                                  std::string(reason)};
            break;
        }
        case Message::Count: break;
        }
    }
    return said;
}

struct Gathered {
    Verdict Seen;
    std::vector<std::pair<std::string, std::string>> Conventions;  // check, reason
    std::map<std::string, std::string> Breaches;                   // the rule's check, reason
};

Gathered RunInItsProcess(const std::string& name, const std::string& path)
{
    // Before Vista a path that fills the buffer comes without its NUL.
    std::array<wchar_t, MAX_PATH + 1> self{};
    GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size() - 1));
    bool valid = false;
    const std::wstring commandLine = L"\"" + std::wstring(self.data()) + L"\" --check-one " +
                                     Utf8ToUtf16(name, valid) + L" --dll \"" + Utf8ToUtf16(path, valid) + L"\"";
    const ProcessRun run = RunProcess(commandLine);
    Gathered gathered;
    if (!run.StartProblem.empty()) {
        gathered.Seen = {Outcome::Fail, "its process could not be started: " + run.StartProblem};
        return gathered;
    }
    Said said = Understand(run.Messages);
    gathered.Conventions = said.Conventions;
    gathered.Breaches = said.Breaches;
    std::optional<Verdict>& result = said.Result;
    const std::vector<std::string>& boxes = said.Boxes;
    const std::string& doing = said.Doing;
    if (!result.has_value()) {
        result = run.ExitStatus.has_value()
                     ? Verdict{Outcome::Fail, "the plug-in ended the process with exit status " +
                                                  std::to_string(*run.ExitStatus) + " during " + doing}
                     : Verdict{Outcome::Fail, "hung: " + doing + " had not returned after " +
                                                  std::to_string(HangLimitMs / 1000) + " s"};
    }
    if (!boxes.empty() && result->Kind == Outcome::Pass) {
        result = Verdict{Outcome::Note, "showed a message box " + boxes.front() +
                                            (boxes.size() > 1 ? " (and " + std::to_string(boxes.size() - 1) + " more)"
                                                              : "") +
                                            (result->Reason.empty() ? "" : "; " + result->Reason)};
    }
    gathered.Seen = *result;
    return gathered;
}

// A rule of the host's entries broken in this check, though the rule's own
// check on every channel held: what this check's answers led to is this
// check's FAIL (a WARN for a check that rests on a hazard). Broken there
// too, it is that check's alone; and a check that runs before the rule's
// runs nothing that one does not.
void JudgeBreaches(const CheckRow& row, const std::map<std::string, std::string>& seenHere,
                   std::map<std::string, bool, std::less<>>& ruleHeld, Verdict& seen)
{
    for (std::size_t rule = 0; rule < static_cast<std::size_t>(CallRule::Count); ++rule) {
        if (RuleCheck(static_cast<CallRule>(rule)) == row.Name) {
            ruleHeld[std::string(row.Name)] = seen.Kind != Outcome::Fail;
            return;
        }
    }
    for (std::size_t rule = 0; rule < static_cast<std::size_t>(CallRule::Count); ++rule) {
        const std::string name(RuleCheck(static_cast<CallRule>(rule)));
        const auto breach = seenHere.find(name);
        const auto held = ruleHeld.find(name);
        if (seen.Kind != Outcome::Fail && breach != seenHere.end() && held != ruleHeld.end() && held->second) {
            seen = {Outcome::Fail, breach->second};
            return;
        }
    }
}

std::string Shown(const Line& line)
{
    static const std::map<Outcome, const char*> words{{Outcome::Pass, "PASS"},  {Outcome::Fail, "FAIL"}, {Outcome::Warn, "WARN"},
                                                      {Outcome::Note, "NOTE"},  {Outcome::NotRun, "NOTE"},
                                                      {Outcome::NotApplicable, "NOTE"}};
    return std::string(words.at(line.Seen.Kind)) + " " + line.Name +
           (line.Seen.Reason.empty() ? "" : ": " + line.Seen.Reason) + "\n";
}

std::string FileName(const std::string& shown)
{
    const std::size_t slash = shown.find_last_of("\\/");
    return slash == std::string::npos ? shown : shown.substr(slash + 1);
}

}  // namespace

int RunChecks(const std::string& path, const std::string& shown, Terminal& terminal)  // NOLINT(bugprone-easily-swappable-parameters)
{
    const DWORD start = GetTickCount();
    const Result<FileStart> file = ReadFileStart(path);
    if (!file.Ok()) {
        terminal.Complain("cannot check the plug-in \"" + shown + "\": " + file.Problem());
        return NotADll;
    }
    if (const std::optional<std::string> problem = WhyNotA32BitDll(file.Value().Bytes, file.Value().Size)) {
        terminal.Complain("cannot check the plug-in \"" + shown + "\": " + *problem);
        return NotADll;
    }
    const Result<PeFacts> facts = ReadPeFacts(file.Value().Bytes);
    if (!facts.Ok()) {
        terminal.Complain("cannot check the plug-in \"" + shown + "\": " + facts.Problem());
        return NotADll;
    }

    terminal.Write("Checking " + shown + " against the host's rules for every plug-in\n");
    std::vector<Line> lines;
    // The first breach of each convention check, from every call.
    std::map<std::string, std::string, std::less<>> breaches;
    // The checks of the host entries' rules on every channel run so far,
    // and whether they held.
    std::map<std::string, bool, std::less<>> ruleHeld;
    for (const CheckRow& row : CheckTable()) {
        Verdict seen;
        if (row.OnFile != nullptr) {
            seen = row.OnFile(facts.Value());
        } else if (row.InProcess != nullptr) {
            Gathered gathered = RunInItsProcess(std::string(row.Name), path);
            seen = std::move(gathered.Seen);
            for (const auto& [name, reason] : gathered.Conventions) {
                const CheckRow* judged = FindCheck(name);
                if (judged == nullptr || judged->FromCalls == nullptr) {
                    seen = {Outcome::Fail, "its process reported a breach of " + name + ", which is no convention check"};
                    continue;
                }
                breaches.emplace(name, reason + " (in " + std::string(row.Name) + ")");
            }
            JudgeBreaches(row, gathered.Breaches, ruleHeld, seen);
        } else {
            const auto breach = breaches.find(row.Name);
            seen = row.FromCalls(breach == breaches.end() ? std::nullopt : std::optional<std::string>(breach->second));
        }
        lines.push_back({std::string(row.Name), std::move(seen)});
        terminal.Write(Shown(lines.back()));
    }

    const auto count = [&](Outcome kind) {
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const Line& line) { return line.Seen.Kind == kind; }));
    };
    const std::size_t broke = count(Outcome::Fail);
    const std::size_t notRun = count(Outcome::NotRun);
    const DWORD tenths = (GetTickCount() - start + 50) / 100;
    const std::string took = " (" + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s)";
    const std::string name = FileName(shown);
    if (broke > 0) {
        terminal.Write(name + ": " + std::to_string(broke) + " of " + std::to_string(lines.size()) + " checks broke" +
                       took + "\n");
        return ChecksBroke;
    }
    if (notRun > 0) {
        terminal.Write(name + ": none of " + std::to_string(lines.size()) + " checks broke, " +
                       std::to_string(notRun) + " could not run" + took + "\n");
        return ChecksNotRun;
    }
    terminal.Write(name + ": all " + std::to_string(lines.size()) + " checks held" + took + "\n");
    return ChecksHeld;
}

}  // namespace simhost::check
