// The checker's own process: the checks on the file, each of the others in
// a process of its own (this program, started again with --check-one), the
// calling-convention checks gathered from all their calls, one line each.
#include <windows.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <vector>

#include "check_host.h"
#include "checks.h"
#include "pe_file.h"
#include "protocol.h"
#include "session.h"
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

// The eight exports, and the bytes of arguments each removes.
constexpr std::array<std::pair<const char*, std::uint32_t>, 8> Exports{{
    {"IsCalled", 0}, {"Call", 4}, {"Free", 4}, {"Create", 804},
    {"Setup", 0}, {"Information", 0}, {"InstallInformation", 4}, {"Name", 0},
}};

std::string Snake(std::string_view name)
{
    std::string snake;
    for (const char c : name) {
        if (c >= 'A' && c <= 'Z' && !snake.empty()) {
            snake += '_';
        }
        snake += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return snake;
}

// The calling-convention checks, in the order shown; their results come
// from every call of every other check.
std::vector<std::string> ConventionChecks()
{
    std::vector<std::string> names;
    names.reserve(Exports.size() + 11);
    for (const auto& [name, bytes] : Exports) {
        names.push_back("conv." + Snake(name) + "_removes_" + std::to_string(bytes) + "_bytes");
    }
    names.insert(names.end(), {"conv.ebx_kept", "conv.esi_kept", "conv.edi_kept", "conv.ebp_kept",
                               "conv.direction_flag_clear", "conv.fpu_control_word_kept", "conv.mxcsr_kept",
                               "conv.x87_stack_empty", "conv.x87_no_pending_exception",
                               "conv.fpu_control_word_kept_by_load", "conv.mxcsr_kept_by_load"});
    return names;
}

// Part of every Windows the host runs on; anything else is a file the
// sysop must put beside the plug-in.
bool PartOfWindows(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    static const std::array<const char*, 22> system{
        "kernel32.dll", "user32.dll",   "gdi32.dll",    "advapi32.dll", "shell32.dll",  "ole32.dll",
        "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "ws2_32.dll",   "wsock32.dll",  "winmm.dll",
        "version.dll",  "msvcrt.dll",   "ntdll.dll",    "shlwapi.dll",  "imm32.dll",    "winspool.drv",
        "mpr.dll",      "netapi32.dll", "rpcrt4.dll",   "crypt32.dll"};
    return name.starts_with("api-ms-win-") ||
           std::any_of(system.begin(), system.end(), [&](const char* known) { return name == known; });
}

std::vector<Line> FileChecks(const PeFacts& facts)
{
    std::vector<Line> lines;
    lines.push_back({"file.is_32bit_dll", {}});
    std::string imports;
    std::string shipped;
    for (const ImportedDll& dll : facts.Imports) {
        std::string functions;
        for (const std::string& function : dll.Functions) {
            functions += (functions.empty() ? "" : " ") + function;
        }
        imports += (imports.empty() ? "" : "; ") + dll.Name + ": " + functions;
        if (!PartOfWindows(dll.Name)) {
            shipped += (shipped.empty() ? "" : ", ") + dll.Name;
        }
    }
    lines.push_back({"file.imports", {Outcome::Pass, imports.empty() ? "none" : imports}});
    lines.push_back({"file.no_tls_directory",
                     facts.HasTlsDirectory
                         ? Verdict{Outcome::Note, "it has a thread-local-storage directory: Windows 95, 98 and ME "
                                                  "cannot load it with LoadLibrary"}
                         : Verdict{}});
    lines.push_back({"file.only_windows_dlls",
                     shipped.empty() ? Verdict{}
                                     : Verdict{Outcome::Note, "it needs " + shipped +
                                                                  ", not part of Windows: ship it with the plug-in, for the host's folder"}});
    lines.push_back({"file.base_relocations",
                     facts.HasRelocations
                         ? Verdict{}
                         : Verdict{Outcome::Fail, "it has no base relocations: it cannot be moved, and fails to load "
                                                  "when another DLL has taken its address"}});
    for (const auto& [name, bytes] : Exports) {
        const std::string wanted = name;
        const auto exact = std::find_if(facts.Exports.begin(), facts.Exports.end(),
                                        [&](const ExportedName& e) { return e.Name == wanted; });
        Verdict verdict;
        if (exact != facts.Exports.end()) {
            verdict.Reason = "ordinal " + std::to_string(exact->Ordinal);
        } else {
            verdict.Kind = Outcome::Fail;
            verdict.Reason = "no export " + wanted;
            const auto decorated = std::find_if(facts.Exports.begin(), facts.Exports.end(), [&](const ExportedName& e) {
                return e.Name == "_" + wanted || e.Name.starts_with(wanted + "@") ||
                       e.Name.starts_with("_" + wanted + "@");
            });
            if (decorated != facts.Exports.end()) {
                verdict.Reason += ", only the decorated " + decorated->Name + " (ordinal " +
                                  std::to_string(decorated->Ordinal) + ")";
            }
        }
        lines.push_back({"exports." + wanted, verdict});
    }
    return lines;
}


// What a check's own process said, line by line, until it ended or the
// time ran out.
struct ProcessRun {
    std::vector<std::string> Lines;  // without the mark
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
    for (std::size_t at = pending.find(ProtocolMark); at != std::string::npos; at = pending.find(ProtocolMark, at)) {
        at += ProtocolMark.size();
        const std::size_t end = pending.find('\n', at);
        run.Lines.push_back(pending.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) {
            break;
        }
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

Said Understand(const std::vector<std::string>& lines)
{
    Said said;
    for (const std::string& line : lines) {
        const std::size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (word == "DOING") {
            said.Doing = rest;
        } else if (word == "CONV") {
            const std::size_t split = rest.find(' ');
            said.Conventions.emplace_back(rest.substr(0, split), rest.substr(split + 1));
        } else if (word == "BOX") {
            std::string box = "during ";
            box.append(said.Doing).append(": \"").append(rest).append("\"");
            said.Boxes.push_back(std::move(box));
        } else if (word == "ENTRY") {
            std::string why = "not checked: calls entry ";
            why.append(rest).append(" during ").append(said.Doing).append(", whose arguments this host does not know");
            said.Result = Verdict{Outcome::NotRun, std::move(why)};
        } else if (word == "BREACH") {
            const std::size_t split = rest.find(' ');
            said.Breaches[rest.substr(0, split)] = rest.substr(split + 1);
        } else if (word == "CRASH") {
            said.Result = Verdict{Outcome::Fail, CrashReason(rest) + " during " + said.Doing};
            said.Crashed = true;
        } else if (word == "ALIGNED" && said.Crashed) {
            said.Result->Reason += ", entered with ESP at " + rest + " mod 16";
        } else if (word == "RESULT") {
            const std::size_t split = rest.find(' ');
            const std::string kind = rest.substr(0, split);
            const std::string reason = split == std::string::npos ? std::string() : rest.substr(split + 1);
            said.Result = Verdict{kind == "FAIL" ? Outcome::Fail : kind == "NOTRUN" ? Outcome::NotRun : Outcome::Pass,
                                  reason};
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
    Said said = Understand(run.Lines);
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

std::string Shown(const Line& line)
{
    static const std::map<Outcome, const char*> words{{Outcome::Pass, "PASS"},  {Outcome::Fail, "FAIL"},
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
    std::vector<Line> lines = FileChecks(facts.Value());
    for (const Line& line : lines) {
        terminal.Write(Shown(line));
    }
    std::map<std::string, std::string> conventions;
    std::map<std::string, bool> ruleHeld;  // the rule checks run so far
    for (const ProcessCheck& check : ProcessChecks()) {
        Gathered gathered = RunInItsProcess(std::string(check.Name), path);
        for (const auto& [name, reason] : gathered.Conventions) {
            conventions.emplace(name, reason + " (in " + std::string(check.Name) + ")");
        }
        // A rule of the host's entries broken here, though its own check on
        // every channel held: what this check's answers led to is this
        // check's FAIL. Broken there too, it is that check's alone, and a
        // check run before the rule's runs nothing that one does not.
        bool judgesRule = false;
        for (std::size_t rule = 0; rule < static_cast<std::size_t>(CallRule::Count); ++rule) {
            const std::string name(RuleCheck(static_cast<CallRule>(rule)));
            if (name == check.Name) {
                judgesRule = true;
                ruleHeld[name] = gathered.Seen.Kind != Outcome::Fail;
            }
        }
        for (std::size_t rule = 0; !judgesRule && rule < static_cast<std::size_t>(CallRule::Count); ++rule) {
            const std::string name(RuleCheck(static_cast<CallRule>(rule)));
            const auto breach = gathered.Breaches.find(name);
            if (gathered.Seen.Kind != Outcome::Fail && breach != gathered.Breaches.end() && ruleHeld[name]) {
                gathered.Seen = {Outcome::Fail, breach->second};
            }
        }
        lines.push_back({std::string(check.Name), gathered.Seen});
        terminal.Write(Shown(lines.back()));
    }
    for (const std::string& name : ConventionChecks()) {
        Verdict verdict;
        if (const auto broken = conventions.find(name); broken != conventions.end()) {
            verdict = {Outcome::Fail, broken->second};
        } else if (name.starts_with("conv.mxcsr") && !HasSse()) {
            verdict = {Outcome::NotApplicable, "not applicable: this processor has no SSE, so no MXCSR"};
        }
        lines.push_back({name, verdict});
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
