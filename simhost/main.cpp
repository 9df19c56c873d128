// The host simulator: loads the plug-in as the host does, shows what it
// says about itself, runs its command for one user of the board and shows
// what that user sees and where the telegrams went.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "board.h"
#include "simhost/check/checks.h"
#include "console.h"
#include "cp932.h"
#include "crash_place.h"
#include "dll_path.h"
#include "files.h"
#include "host.h"
#include "leave_call.h"
#include "messages.h"
#include "option_table.h"
#include "options.h"
#include "plugin.h"
#include "serve/server.h"
#include "trace.h"
#include "version.h"

namespace simhost {

namespace {

// What the program was doing, for a crash report.
std::string& Doing()
{
    static std::string doing = "starting";
    return doing;
}


// The exit status of a crash of this program's own: the checker's is not
// that of a plug-in that broke.
int& CrashStatus()
{
    static int status = RunFailed;
    return status;
}

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception)
{
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    ConsoleTerminal().Complain(
        Say(Text::RunStopped, {Say(Text::CrashAt, {HexWord(static_cast<std::uint32_t>(record.ExceptionCode)),
                                                   HexAddress(record.ExceptionAddress),
                                                   ModuleAt(record.ExceptionAddress), Doing()})}));
    ExitProcess(static_cast<UINT>(CrashStatus()));
}

std::vector<std::string> CommandLineArguments()
{
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int k = 1; k < count; ++k) {
        bool valid = false;
        arguments.push_back(Utf16ToUtf8(wide[k], valid));  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    }
    LocalFree(static_cast<HLOCAL>(wide));
    return arguments;
}

std::string BesideProgram(std::wstring_view fileName)
{
    std::array<wchar_t, MAX_PATH> path{};
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    std::wstring folder(path.data(), length);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    bool valid = false;
    return Utf16ToUtf8(folder + std::wstring(fileName), valid);
}

Result<Board> ReadBoard(const std::string& path)
{
    const Result<FileStart> file = ReadFileStart(path);
    if (!file.Ok()) {
        return Result<Board>::Failure(Say(Text::CannotReadBoard, {path, file.Problem()}));
    }
    return ParseBoard(file.Value().Bytes, path);
}

// What scripts/demo, which runs this program, tells it: empty when unset.
std::string FromEnvironment(const wchar_t* name)
{
    std::array<wchar_t, MAX_PATH> value{};
    const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    bool valid = false;
    return length < value.size() ? Utf16ToUtf8(std::wstring_view(value.data(), length), valid) : std::string();
}

std::string Shown(const char* cp932)
{
    return cp932 == nullptr ? std::string("(null)") : Cp932ToUtf8(cp932);
}

std::string UserLabel(const BoardUser& user)
{
    return "CH:" + std::to_string(user.Channel) + " " + Cp932ToUtf8(user.Handle) + " (" + Cp932ToUtf8(user.Id) + ")";
}

// What the plug-in says about itself: its name, its information text (lines
// joined by CR LF) and the install record it fills in.
void ShowDescription(PlugIn& plugIn, SimulatedHost& host, Terminal& terminal)
{
    Doing() = "Name()";
    const char* name = plugIn.Name();
    host.Trace("Name() -> " + (name != nullptr ? TraceText(name) : std::string("null")));
    terminal.Write(Say(Text::NameLabel) + Shown(name) + "\n");

    Doing() = "Information()";
    const char* information = plugIn.Information();
    host.Trace("Information() -> " + (information != nullptr ? TraceText(information) : std::string("null")));
    std::string text = Shown(information);
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.replace(at, 2, "\n             ");
    }
    terminal.Write(Say(Text::InformationLabel) + text + "\n");

    // The host's record goes on after the strings the plug-in knows of,
    // and the plug-in must leave that part alone.
    constexpr std::uint8_t untouched = 0xA5;
    struct InstallRecord {
        zelvane::TInstallInformation Strings;
        std::array<std::uint8_t, 256> More;
    } record{};
    record.More.fill(untouched);
    Doing() = "InstallInformation()";
    host.Trace("InstallInformation(record " + HexAddress(&record) + ")");
    plugIn.InstallInformation(&record.Strings);
    if (std::any_of(record.More.begin(), record.More.end(), [](std::uint8_t b) { return b != untouched; })) {
        host.Fault(Say(Text::InstallPast, {std::to_string(sizeof record.Strings)}));
    }
    std::string strings;
    for (const auto& string : record.Strings.Strings) {
        strings += (strings.empty() ? "\"" : " \"") + Cp932ToUtf8(string.View()) + "\"";
    }
    terminal.Write(Say(Text::InstallLabel) + strings + "\n");
}

struct CommandCall {
    PlugIn* Target;
    std::int32_t Channel;
};

void CallCommand(void* call)
{
    const auto& command = *static_cast<const CommandCall*>(call);
    command.Target->Call(command.Channel);
}

// As given, or the default: not yet as the host would load it.
std::string DllPath(const Options& options)
{
    return options.DllPath.value_or(BesideProgram(L"Quobrell.dll"));
}

// As the user gave it, or as scripts/demo names the default: not as Wine
// sees it.
std::string DllShown(const Options& options, const std::string& dllPath)
{
    const std::string shownDefault = FromEnvironment(L"SIMHOST_DEFAULT_DLL");
    return options.DllPath.value_or(shownDefault.empty() ? dllPath : shownDefault);
}

// The run proper, once every input has been checked: `message` is the
// reply in code page 932, if one was given.
int Run(const Options& options, const Board& board, std::string_view boardName, std::int32_t channel,
        const std::optional<std::string>& message, Terminal& terminal)
{
    const std::string dllShown = DllShown(options, DllPath(options));
    const Result<std::string> loadable = HostLoadablePath(DllPath(options));
    if (!loadable.Ok()) {
        terminal.Complain(Say(Text::CannotLoad, {dllShown, loadable.Problem()}));
        return NothingRan;
    }
    const std::string& dllPath = loadable.Value();
    SimulatedHost host(board, channel, terminal, options.Trace);
    if (message.has_value()) {
        host.AnswerWith(*message);
    }

    Doing() = Say(Text::DoingLoading);
    host.Trace("LoadLibraryA(\"" + dllPath + "\")");
    Result<std::unique_ptr<PlugIn>> loaded = PlugIn::Load(dllPath, dllShown);
    if (!loaded.Ok()) {
        terminal.Complain(loaded.Problem());
        return RunFailed;
    }
    std::unique_ptr<PlugIn> plugIn = std::move(loaded.Value());
    // Labelled lines, so that the default paths fit 80 columns.
    terminal.Write(Say(Text::Title) + "\n" + Say(Text::PlugInLabel) + dllShown + "\n" + Say(Text::BoardLabel) +
                   Say(Text::BoardUsers, {boardName, SayCount(Text::CountUsers, board.Users().size())}) + "\n");
    ShowDescription(*plugIn, host, terminal);

    const BoardUser& user = *board.At(channel);
    terminal.Write("\n" + Say(Text::ScreenOf, {UserLabel(user)}) + "\n");
    const std::string number = std::to_string(channel);
    Doing() = "Create(" + number + ")";
    host.Trace("Create(" + number + ", record)");
    const void* instance = plugIn->Create(channel, host.Record());
    host.Trace("Create(" + number + ", record) -> " + HexAddress(instance));
    if (instance == nullptr) {
        terminal.Complain(Say(Text::CreateMadeNone, {number}));
        return RunFailed;
    }
    Doing() = "Call(" + number + ")";
    host.Trace("Call(" + number + ")");
    host.BeginCommand();
    CommandCall command{plugIn.get(), channel};
    const Ending ending = CallLeavable(&CallCommand, &command);
    host.EndCommand();
    host.Trace("Call(" + number + ") " + (ending == Ending::Returned ? "returned" : "was left"));
    Doing() = "Free(" + number + ")";
    host.Trace("Free(" + number + ")");
    plugIn->Free(channel);
    Doing() = "FreeLibrary()";
    host.Trace("FreeLibrary()");
    plugIn.reset();

    if (ending == Ending::Returned) {
        terminal.Write("\n");
        host.ShowTelegrams();
        terminal.Write("\n" + host.Summary() + "\n");
    }
    const std::vector<std::string>& faults = host.Faults();
    if (!faults.empty()) {
        terminal.Complain(faults.size() > 1 ? Say(Text::AndMoreFaults, {faults.front(), SayCount(Text::CountMoreFaults, faults.size() - 1)})
                                            : faults.front());
        return RunFailed;
    }
    if (host.Refused().has_value()) {
        // The plug-in had started: the screen up to its prompt shows that.
        terminal.Complain(Say(Text::NotSent, {*host.Refused()}));
        return NothingRan;
    }
    return RunCompleted;
}

// --serve: every plug-in named, the board file's users in the background.
int RunServe(const Options& options, Terminal& terminal)
{
    serve::ServeSettings settings;
    std::vector<std::string> paths = options.DllPaths;
    if (paths.empty()) {
        paths.push_back(DllPath(options));
    }
    for (const std::string& path : paths) {
        Options one = options;
        one.DllPath = options.DllPaths.empty() ? std::nullopt : std::optional<std::string>(path);
        const std::string shown = DllShown(one, path);
        const Result<std::string> loadable = HostLoadablePath(path);
        if (!loadable.Ok()) {
            terminal.Complain(Say(Text::CannotLoad, {shown, loadable.Problem()}));
            return NothingRan;
        }
        settings.PlugIns.push_back({loadable.Value(), shown});
    }
    if (options.BoardFile.has_value()) {
        const Result<Board> board = ReadBoard(*options.BoardFile);
        if (!board.Ok()) {
            terminal.Complain(board.Problem());
            return NothingRan;
        }
        settings.Background = board.Value().Users();
    }
    if (options.Charset.has_value()) {
        const std::optional<serve::Charset> charset = serve::ParseCharset(*options.Charset);
        if (!charset.has_value()) {
            terminal.Complain(Say(Text::SeeHelp, {Say(Text::NotACharset, {QuotedText(*options.Charset)})}));
            return NothingRan;
        }
        settings.DefaultCharset = *charset;
    }
    if (options.Listen.has_value()) {
        settings.Address = *options.Listen;
    }
    settings.Port = *options.Serve;
    settings.InputTimeoutSeconds = options.InputTimeout.value_or(settings.InputTimeoutSeconds);
    settings.HangSeconds = check::CheckSettings().TimeoutSeconds;
    settings.IdleSeconds = options.Idle.value_or(settings.IdleSeconds);
    settings.Trace = options.Trace;
    return serve::Serve(settings, terminal);
}

// --lang as given, else the user's language in Windows: a command line
// refused for another option is said in it too.
Language FirstLanguage(const std::vector<std::string>& arguments)
{
    const std::optional<std::string> named = FirstValueOf(SimulatorOptions(), arguments, "--lang");
    if (const std::optional<Language> given = named.has_value() ? LanguageNamed(*named) : std::nullopt) {
        return *given;
    }
    return PRIMARYLANGID(GetUserDefaultLangID()) == LANG_JAPANESE ? Language::Japanese : Language::English;
}

int Main()
{
    ConsoleTerminal terminal;
    SetUnhandledExceptionFilter(&ReportCrash);
    const std::vector<std::string> arguments = CommandLineArguments();
    SetLanguage(FirstLanguage(arguments));

    const Result<Options> parsed = ParseOptions(arguments);
    if (!parsed.Ok()) {
        terminal.Complain(Say(Text::SeeHelp, {parsed.Problem()}));
        return NothingRan;
    }
    const Options& options = parsed.Value();
    if (options.Help) {
        const std::string program = FromEnvironment(L"SIMHOST_PROGRAM");
        terminal.Write(HelpText(program.empty() ? "simhost" : program));
        return RunCompleted;
    }
    if (options.Version) {
        terminal.Write(std::string(VersionText) + "\n");
        return RunCompleted;
    }

    if (options.Serve.has_value()) {
        return RunServe(options, terminal);
    }

    if (options.Check || options.CheckOne.has_value()) {
        const std::string dllShown = DllShown(options, DllPath(options));
        const Result<std::string> loadable = HostLoadablePath(DllPath(options));
        if (!loadable.Ok()) {
            terminal.Complain(Say(Text::CannotCheck, {dllShown, loadable.Problem()}));
            return check::NotADll;
        }
        const std::string& dllPath = loadable.Value();
        if (options.CheckOne.has_value()) {
            return check::RunOneCheck(*options.CheckOne, dllPath, options.Report, options.Checker);
        }
        if (options.List) {
            return check::ListChecks(terminal);
        }
        CrashStatus() = check::CheckerFailed;
        Doing() = "checking";
        try {
            return check::RunChecks(dllPath, dllShown, options.Checker, terminal);
        } catch (const std::exception& e) {
            terminal.Complain(Say(Text::CheckerStopped, {e.what()}));
            return check::CheckerFailed;
        }
    }

    const Result<Board> board = options.BoardFile.has_value() ? ReadBoard(*options.BoardFile) : BuiltInBoard();
    if (!board.Ok()) {
        terminal.Complain(board.Problem());
        return NothingRan;
    }
    const Result<std::int32_t> channel = InvokingChannel(board.Value(), options.Channel);
    if (!channel.Ok()) {
        terminal.Complain(channel.Problem());
        return NothingRan;
    }
    std::optional<std::string> message;
    if (options.Message.has_value()) {
        Result<std::string> converted = ToCp932(*options.Message);
        if (!converted.Ok()) {
            terminal.Complain(Say(Text::NotSentMessage, {converted.Problem()}));
            return NothingRan;
        }
        message = std::move(converted.Value());
    }
    const std::string boardName =
        options.BoardFile.has_value() ? "\"" + *options.BoardFile + "\"" : Say(Text::BoardBuiltIn);
    return Run(options, board.Value(), boardName, channel.Value(), message, terminal);
}

}  // namespace

}  // namespace simhost

int main()
{
    try {
        return simhost::Main();
    } catch (const std::exception& e) {
        // Only running out of memory throws here.
        simhost::ConsoleTerminal().Complain(simhost::Say(simhost::Text::RunStopped, {e.what()}));
        return simhost::RunFailed;
    }
}
