#include "server.h"

// select waits on at most FD_SETSIZE sockets: every connection, the
// listener and the wake-up socket. Winsock's header before windows.h,
// which would bring the old one.
#define FD_SETSIZE 128  // NOLINT(cppcoreguidelines-macro-usage)
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "line_editor.h"
#include "live_board.h"
#include "simhost/check/harness/child_verdict.h"
#include "simhost/cp932.h"
#include "simhost/exception_frame.h"
#include "simhost/host.h"
#include "simhost/host_entries.h"
#include "simhost/host_rules.h"
#include "simhost/leave_call.h"
#include "simhost/options.h"
#include "simhost/plugin.h"
#include "simhost/trace.h"
#include "telnet.h"

static_assert(FD_SETSIZE > 100 + 2, "every connection, the listener and the wake-up socket");

namespace simhost::serve {

namespace {

using zelvane::THostInterface;
using zelvane::THostProc;
using zelvane::TUserData;
namespace Entry = zelvane::Entry;

constexpr DWORD ProbeMilliseconds = 1000;
constexpr std::size_t ReadSize = 4096;
// A client that reads nothing while others talk is dropped past this.
constexpr std::size_t OutputLimit = 1U << 20U;
constexpr DWORD StopWaitMilliseconds = 10000;
constexpr unsigned char UndefinedByte = '?';

enum class Stage : std::uint8_t { Probing, Charset, Handle, Menu, Chat, InPlugIn, Closing };

struct PlugInHost;

struct Connection {
    SOCKET Socket = INVALID_SOCKET;
    std::int32_t Channel = 0;
    std::string Peer;
    TelnetParser Telnet;
    ProbeReader Probe;
    LineEditor Editor{Charset::Utf8};
    Stage At = Stage::Probing;
    Stage Back = Stage::Menu;  // where a plug-in's run returns to
    std::optional<Charset> Probed;
    std::string TerminalType = "unknown";
    unsigned Width = 0;
    unsigned Height = 0;
    DWORD Since = 0;
    DWORD LastInput = 0;
    std::string Out;
    std::string Prompt;                // in the connection's charset
    std::vector<std::string> Held;     // what arrived inside a plug-in, UTF-8 lines
    PlugInHost* Using = nullptr;       // inside or waiting for
    std::uint8_t Escape = 0;           // inside a terminal's escape sequence: 1 after ESC, 2 after ESC [
    bool Gone = false;
};

struct PlugInHost {
    PlugInFile File;
    std::string Name = "?";  // UTF-8
    std::unique_ptr<PlugIn> Dll;
    HANDLE Thread = nullptr;
    HANDLE Job = nullptr;
    HANDLE LineReady = nullptr;
    HANDLE Loaded = nullptr;
    DWORD ThreadId = 0;
    PlugInQueue Queue;
    std::int32_t Channel = -1;  // the one it is called for
    bool Awaiting = false;      // inside InputLine
    std::optional<std::string> Line;
    bool Leave = false;
    bool TimedOut = false;
    bool Stopping = false;
    bool Broken = false;
    bool Unloaded = false;
    std::string LoadProblem;
    std::string Fault;
    std::string Doing;
    std::string Reply;  // NUL-ended, the host's until its next call
    // What IsOnline answered for each channel within the export call now running.
    std::array<std::optional<std::uint32_t>, Board::LastChannel + 1> Answered{};
};

struct Server {
    ServeSettings Settings;
    Terminal* Console = nullptr;
    CRITICAL_SECTION Lock{};
    LiveBoard Live{std::vector<BoardUser>{}};
    std::map<std::int32_t, std::unique_ptr<Connection>> Connections;
    std::vector<std::unique_ptr<PlugInHost>> Hosts;
    SOCKET Wake = INVALID_SOCKET;
    sockaddr_in WakeAddress{};
    volatile LONG StopAsked = 0;
    volatile LONG WakePending = 0;  // one byte on the wake-up socket at a time
};

Server* Running = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

class Locked {
public:
    Locked() { EnterCriticalSection(&Running->Lock); }
    ~Locked() { LeaveCriticalSection(&Running->Lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    Locked(Locked&&) = delete;
    Locked& operator=(Locked&&) = delete;
};

void WakeMain()
{
    if (InterlockedExchange(&Running->WakePending, 1) != 0) {
        return;
    }
    const char byte = 0;
    sendto(Running->Wake, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&Running->WakeAddress),
           sizeof Running->WakeAddress);
}

void Event(const std::string& utf8)
{
    Running->Console->Write(utf8 + "\n");
}

// With --trace: every call between host and plug-in, texts in hex too.
void Trace(const PlugInHost* host, const std::string& call);

std::string Handle(const BoardUser* user)
{
    return user != nullptr ? Cp932ToUtf8(user->Handle) : std::string("?");
}

std::string Who(std::int32_t channel)
{
    const BoardUser* user = Running->Live.At(channel);
    return "CH:" + std::to_string(channel) + (user != nullptr ? " " + Cp932ToUtf8(user->Handle) : std::string());
}

// A UTF-8 text as the connection's terminal takes it: line ends as CR LF,
// controls in caret form, a character code page 932 lacks as "?", IAC
// doubled.
std::string LinesAndControls(std::string_view utf8)
{
    std::string text;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const auto c = static_cast<unsigned char>(utf8[at]);
        const bool crLf = c == '\r' && at + 1 < utf8.size() && utf8[at + 1] == '\n';
        if (c == '\n' || (c == '\r' && !crLf)) {
            text += "\r\n";
        } else if (c < 0x20 || c == 0x7F) {
            text += c == '\r' ? std::string() : std::string{'^', c == 0x7F ? '?' : static_cast<char>(c + '@')};
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

// Each character as code page 932, "?" for one it lacks.
std::string Cp932Characters(std::string_view utf8)
{
    std::string cp932;
    for (std::size_t at = 0; at < utf8.size();) {
        std::size_t length = CharacterLength(Charset::Utf8, static_cast<unsigned char>(utf8[at]));
        length = length == 0 ? 1 : length;
        const std::string_view character = utf8.substr(at, length);
        at += length;
        if (character.size() == 1) {
            cp932 += character;
            continue;
        }
        const Result<std::string> converted = ToCp932(character);
        cp932 += converted.Ok() ? converted.Value() : std::string("?");
    }
    return cp932;
}

// A UTF-8 text as the connection's terminal takes it: line ends as CR LF,
// controls in caret form, a character code page 932 lacks as "?", IAC
// doubled.
std::string ForTerminal(const Connection& connection, std::string_view utf8)
{
    std::string text = LinesAndControls(utf8);
    if (connection.Editor.GetCharset() == Charset::Cp932) {
        text = Cp932Characters(text);
    }
    std::string doubled;
    for (const char c : text) {
        doubled += c;
        if (static_cast<unsigned char>(c) == telnet::Iac) {
            doubled += c;
        }
    }
    return doubled;
}

void Tell(Connection& connection, std::string_view utf8)
{
    if (!connection.Gone) {
        connection.Out += ForTerminal(connection, utf8);
    }
}

void ShowPrompt(Connection& connection, std::string_view utf8)
{
    connection.Prompt = ForTerminal(connection, utf8);
    connection.Out += connection.Prompt + connection.Editor.Line();
}

// Above the line being typed, which is redrawn; inside a plug-in it waits.
void Deliver(Connection& connection, const std::string& utf8Line)
{
    if (connection.Gone || connection.At == Stage::Closing || connection.At < Stage::Menu) {
        return;
    }
    if (connection.At == Stage::InPlugIn) {
        connection.Held.push_back(utf8Line);
        return;
    }
    connection.Out += connection.Editor.Above(ForTerminal(connection, utf8Line + "\n"), connection.Prompt);
}

Connection* At(std::int32_t channel)
{
    const auto found = Running->Connections.find(channel);
    return found == Running->Connections.end() || found->second->Gone ? nullptr : found->second.get();
}

// --- The plug-in's side: its calling thread and the host's entries. ---

void Trace(const PlugInHost* host, const std::string& call)
{
    if (Running->Settings.Trace && host != nullptr) {
        Event("trace: " + host->Name + " on CH:" + std::to_string(host->Channel) + ": " + call);
    }
}

PlugInHost* CallingHost()
{
    const DWORD thread = GetCurrentThreadId();
    const auto found = std::find_if(Running->Hosts.begin(), Running->Hosts.end(),
                                    [&](const auto& host) { return host->ThreadId == thread; });
    return found == Running->Hosts.end() ? nullptr : found->get();
}

void HostFault(PlugInHost& host, const std::string& what)
{
    if (host.Fault.empty()) {
        host.Fault = what;
    }
    host.Broken = true;
}

// A breach of the host's rules, in the checker's words, ends the plug-in's
// stay on the board once its call is over.
void HostFault(PlugInHost& host, const std::optional<Breach>& breach)
{
    if (breach.has_value()) {
        HostFault(host, "FAIL " + std::string(RuleCheck(breach->Rule)) + ": " + breach->What);
    }
}

// Null when the call did not come from a plug-in's own thread: nothing is
// done for it, and the console says so.
PlugInHost* Checked(std::size_t entry, std::uint32_t context)
{
    PlugInHost* host = CallingHost();
    if (host == nullptr) {
        Event("fault: a plug-in called " + EntryName(entry) + " from a thread that is not its calling thread");
        return nullptr;
    }
    HostFault(*host, JudgeContext(entry, context, SimulatedHost::ContextFor(entry, host->Channel), host->Channel));
    return host;
}

// A channel the call names: within 0..100, and asked of IsOnline first
// where the rule wants it.
void CheckChannel(PlugInHost& host, std::size_t entry, std::int32_t channel, bool onlineFirst)
{
    const std::optional<Breach> range = JudgeChannel(entry, channel);
    HostFault(host, range);
    if (!range.has_value() && onlineFirst) {
        HostFault(host, JudgeOnlineFirst(entry, channel, host.Doing,
                                         host.Answered.at(static_cast<std::size_t>(channel))));
    }
}

void SendLineCall(std::uint32_t context, const char* text)
{
    const Locked locked;
    PlugInHost* host = Checked(Entry::SendLine, context);
    if (host == nullptr) {
        return;
    }
    Trace(host, EntryName(Entry::SendLine) + "(context " + HexWord(context) + ", text " +
                    (text == nullptr ? std::string("null") : TraceText(text)) + ")");
    if (text == nullptr) {
        HostFault(*host, EntryName(Entry::SendLine) + " was given a null text");
        return;
    }
    if (Connection* connection = At(host->Channel)) {
        Tell(*connection, Cp932ToUtf8(text) + "\n");
        WakeMain();
    }
}

// The reply, or null when the call is to be left: its user has gone, the
// time is up, or the board closes.
const char* AwaitLine(std::uint32_t context, const char* prompt)
{
    PlugInHost* host = nullptr;
    {
        const Locked locked;
        host = Checked(Entry::InputLine, context);
        if (host == nullptr) {
            return "";
        }
        Trace(host, EntryName(Entry::InputLine) + "(context " + HexWord(context) + ", prompt " +
                        (prompt == nullptr ? std::string("null") : TraceText(prompt)) + ")");
        if (prompt == nullptr) {
            HostFault(*host, EntryName(Entry::InputLine) + " was given a null prompt");
        }
        Connection* connection = At(host->Channel);
        if (connection == nullptr || host->Leave || host->Stopping) {
            host->Leave = true;
            return nullptr;
        }
        ShowPrompt(*connection, prompt != nullptr ? Cp932ToUtf8(prompt) : std::string());
        host->Awaiting = true;
        host->Line.reset();
        ResetEvent(host->LineReady);
        WakeMain();
    }
    const DWORD waited = WaitForSingleObject(host->LineReady, Running->Settings.InputTimeoutSeconds * 1000U);
    const Locked locked;
    host->Awaiting = false;
    if (host->Line.has_value() && !host->Leave) {
        host->Reply = *host->Line;
        host->Line.reset();
        Trace(host, EntryName(Entry::InputLine) + " returned " + TraceText(host->Reply));
        return host->Reply.c_str();
    }
    if (waited == WAIT_TIMEOUT) {
        host->TimedOut = true;
        if (Connection* connection = At(host->Channel)) {
            Tell(*connection, "\n(no answer in " + std::to_string(Running->Settings.InputTimeoutSeconds) +
                                 " s: the command ends)\n");
            WakeMain();
        }
    }
    host->Leave = true;
    return nullptr;
}

std::uint8_t IsOnlineCall(std::uint32_t context, std::int32_t channel)
{
    const Locked locked;
    PlugInHost* host = Checked(Entry::IsOnline, context);
    const std::uint8_t online = Running->Live.IsOnline(channel);
    if (host != nullptr) {
        CheckChannel(*host, Entry::IsOnline, channel, false);
        if (channel >= 0 && channel <= Board::LastChannel) {
            host->Answered.at(static_cast<std::size_t>(channel)) = online;
        }
    }
    Trace(host, EntryName(Entry::IsOnline) + "(context " + HexWord(context) + ", channel " + std::to_string(channel) +
                    ") -> " + std::to_string(online));
    return online;
}

template <std::size_t Capacity>
void Put(zelvane::TCountedString<Capacity>& field, std::string_view text)
{
    const std::size_t length = text.size() < Capacity ? text.size() : Capacity;
    field.Length = static_cast<std::uint8_t>(length);
    std::memcpy(field.Text, text.data(), length);
}

void GetUserDataCall(TUserData* result, std::uint32_t context, std::int32_t channel)
{
    const Locked locked;
    PlugInHost* host = Checked(Entry::GetUserData, context);
    if (host != nullptr) {
        // Its own user's record needs no question first.
        CheckChannel(*host, Entry::GetUserData, channel, channel != host->Channel);
    }
    if (result == nullptr) {
        if (host != nullptr) {
            HostFault(*host, EntryName(Entry::GetUserData) + " was given a null result buffer");
        }
        return;
    }
    TUserData record{};
    std::memset(&record, UndefinedByte, sizeof record);
    const BoardUser* user = Running->Live.At(channel);
    const BoardUser none{};
    const BoardUser& seated = user != nullptr ? *user : none;
    Put(record.Id, seated.Id);
    Put(record.Handle, seated.Handle);
    Put(record.Activity, seated.Activity);
    *result = record;
    Trace(host, EntryName(Entry::GetUserData) + "(result " + HexAddress(result) + ", context " + HexWord(context) +
                    ", channel " + std::to_string(channel) + ") -> Id " + TraceText(record.Id.View()) + ", Handle " +
                    TraceText(record.Handle.View()) + ", Activity " + TraceText(record.Activity.View()));
}

void SendTelegramCall(std::uint32_t context, std::int32_t channel, const char* sender, const char* message)
{
    const Locked locked;
    PlugInHost* host = Checked(Entry::SendTelegram, context);
    if (host == nullptr) {
        return;
    }
    CheckChannel(*host, Entry::SendTelegram, channel, true);
    Trace(host, EntryName(Entry::SendTelegram) + "(context " + HexWord(context) + ", channel " +
                    std::to_string(channel) + ", sender " +
                    (sender == nullptr ? std::string("null") : TraceText(sender)) + ", message " +
                    (message == nullptr ? std::string("null") : TraceText(message)) + ")");
    if (sender == nullptr || message == nullptr) {
        HostFault(*host, EntryName(Entry::SendTelegram) + " was given a null " + (sender == nullptr ? "sender" : "message"));
        return;
    }
    const std::string from = Cp932ToUtf8(sender);
    const std::string text = Cp932ToUtf8(message);
    const bool online = Running->Live.IsOnline(channel) != 0;
    Event("telegram " + Who(host->Channel) + " -> " + Who(channel) + " from " + from + ": 「" + text + "」" +
          (!online                            ? " (not delivered: nobody is online there)"
           : Running->Live.Background(channel) ? " (a background user)"
                                                : ""));
    if (Connection* connection = At(channel)) {
        Deliver(*connection, "[telegram from " + from + "] " + text);
        WakeMain();
    }
}

// The board's side of the shared entries (simhost/host_entries.h).
struct ServeHost {
    static void SendLine(std::uint32_t context, const char* text) { SendLineCall(context, text); }
    static const char* InputLine(std::uint32_t context, const char* prompt) { return AwaitLine(context, prompt); }
    static std::uint8_t IsOnline(std::uint32_t context, std::int32_t channel) { return IsOnlineCall(context, channel); }
    static void GetUserData(TUserData* result, std::uint32_t context, std::int32_t channel)
    {
        GetUserDataCall(result, context, channel);
    }
    static void SendTelegram(std::uint32_t context, std::int32_t channel, const char* sender, const char* message)
    {
        SendTelegramCall(context, channel, sender, message);
    }
};

struct ServeServed {
    static ServeHost& Serving(std::size_t /*entry*/)
    {
        static ServeHost host;
        return host;
    }
    static void AfterInputLine(const char* reply)
    {
        if (reply == nullptr) {
            // As a host drops a command whose user is gone.
            LeaveCall();
        }
    }
    [[noreturn]] static void Unexpected(std::size_t entry, std::uint32_t context)
    {
        {
            const Locked locked;
            if (PlugInHost* host = CallingHost()) {
                HostFault(*host, "the plug-in called " + EntryName(entry) + " (context " + HexWord(context) +
                                     "), which this host does not provide");
            }
        }
        // Its arguments are unknown: the call cannot return.
        LeaveCall();
    }
};

THostInterface Record(std::int32_t channel)
{
    static const std::array<THostProc, zelvane::HostCallbackCount> procs = HostEntries<ServeServed>::Procs();
    THostInterface record{};
    for (std::size_t k = 0; zelvane::THostCallback& entry : record.Callbacks) {
        entry = {procs.at(k), SimulatedHost::ContextFor(k, channel)};
        ++k;
    }
    return record;
}

struct Command {
    PlugInHost* Host = nullptr;
    std::int32_t Channel = 0;
    Ending Ended = Ending::Returned;
    bool Created = false;
};

void CallOnly(void* argument)
{
    const auto& command = *static_cast<const Command*>(argument);
    command.Host->Dll->Call(command.Channel);
}

// Create, Call (left from InputLine when its user has gone), Free: inside
// a frame that catches a crash of any of them.
void RunCommand(void* argument)
{
    auto& command = *static_cast<Command*>(argument);
    PlugInHost& host = *command.Host;
    const std::string number = std::to_string(command.Channel);
    host.Doing = "Create(" + number + ")";
    host.Answered.fill(std::nullopt);
    {
        const Locked locked;
        Trace(&host, "Create(" + number + ", record)");
    }
    const void* instance = host.Dll->Create(command.Channel, Record(command.Channel));
    if (instance == nullptr) {
        const Locked locked;
        HostFault(host, "Create(" + number + ") made no instance for the user on channel " + number);
        return;
    }
    command.Created = true;
    host.Doing = "Call(" + number + ")";
    host.Answered.fill(std::nullopt);
    command.Ended = CallLeavable(&CallOnly, &command);
    host.Doing = "Free(" + number + ")";
    host.Answered.fill(std::nullopt);
    {
        const Locked locked;
        Trace(&host, std::string("Call(") + number + ") " + (command.Ended == Ending::Returned ? "returned" : "was left") +
                         "; Free(" + number + ")");
    }
    host.Dll->Free(command.Channel);
}

void LoadPlugIn(void* argument)
{
    auto& host = *static_cast<PlugInHost*>(argument);
    host.Doing = "loading";
    Result<std::unique_ptr<PlugIn>> loaded = PlugIn::Load(host.File.Path, host.File.Shown);
    if (!loaded.Ok()) {
        host.LoadProblem = loaded.Problem();
        return;
    }
    host.Dll = std::move(loaded.Value());
    host.Doing = "Name()";
    const char* name = host.Dll->Name();
    host.Name = name != nullptr ? Cp932ToUtf8(name) : std::string("(no name)");
}

void UnloadPlugIn(void* argument)
{
    static_cast<PlugInHost*>(argument)->Dll.reset();
}

std::string Crash(const PlugInHost& host, std::uint32_t code)
{
    return "crashed with exception " + HexWord(code) + check::ExceptionName(code) + " during " + host.Doing;
}

void ReturnFromPlugIn(Connection& connection)
{
    connection.Using = nullptr;
    connection.At = connection.Back;
    for (const std::string& line : connection.Held) {
        Tell(connection, line + "\n");
    }
    connection.Held.clear();
}

void ShowPlacePrompt(Connection& connection);

// Where the plug-in's user goes after its command, and who goes in next.
void AfterCommand(PlugInHost& host, std::int32_t channel, const Command& command)
{
    const auto found = Running->Connections.find(channel);
    Connection* connection = found == Running->Connections.end() ? nullptr : found->second.get();
    const std::string who = Who(channel);
    if (command.Ended == Ending::Left) {
        Event(who + (host.TimedOut ? " gave no answer in time" : connection == nullptr || connection->Gone ? " left" : " was stopped") +
              " inside InputLine of " + host.Name + ": its Call was left, then Free(" + std::to_string(channel) + ")");
    }
    host.Channel = -1;
    host.Leave = false;
    host.TimedOut = false;
    if (connection != nullptr && connection->Gone) {
        Running->Live.Release(channel);
        Running->Connections.erase(found);
        connection = nullptr;
    }
    if (connection != nullptr) {
        ReturnFromPlugIn(*connection);
        if (!host.Broken && !host.Stopping) {
            ShowPlacePrompt(*connection);
        }
    }
    if (host.Broken) {
        return;
    }
    if (const std::optional<std::int32_t> next = host.Queue.Finish()) {
        host.Channel = *next;
        if (Connection* waiting = At(*next)) {
            Event(Who(*next) + " runs " + host.Name);
            Tell(*waiting, "(your turn: " + host.Name + ")\n");
        }
        SetEvent(host.Job);
    }
    WakeMain();
}

// The plug-in is gone: everyone inside or waiting goes back.
void Unload(PlugInHost& host, const std::string& why)
{
    Event("fault: " + host.Name + " (" + host.File.Shown + ") " + why + "; it is unloaded");
    for (const std::int32_t channel : host.Queue.Clear()) {
        if (Connection* connection = At(channel)) {
            Tell(*connection, "(" + host.Name + " broke the host's rules and was unloaded)\n");
            ReturnFromPlugIn(*connection);
            ShowPlacePrompt(*connection);
        }
    }
    host.Unloaded = true;
    WakeMain();
}

DWORD WINAPI PlugInThread(void* argument)
{
    auto& host = *static_cast<PlugInHost*>(argument);
    std::uint32_t code = CallCatching(&LoadPlugIn, &host, AnyException);
    if (code != 0) {
        host.LoadProblem = Crash(host, code);
    }
    SetEvent(host.Loaded);
    if (!host.LoadProblem.empty()) {
        return 0;
    }
    for (;;) {
        WaitForSingleObject(host.Job, INFINITE);
        std::int32_t channel = -1;
        {
            const Locked locked;
            if (host.Stopping || host.Broken) {
                break;
            }
            channel = host.Channel;
        }
        if (channel < 0) {
            continue;
        }
        Command command{&host, channel};
        code = CallCatching(&RunCommand, &command, AnyException);
        const Locked locked;
        if (code != 0) {
            HostFault(host, Crash(host, code));
        }
        AfterCommand(host, channel, command);
        if (host.Broken) {
            Unload(host, host.Fault);
            break;
        }
        if (host.Queue.Inside().has_value()) {
            SetEvent(host.Job);
        }
    }
    host.Doing = "FreeLibrary()";
    code = CallCatching(&UnloadPlugIn, &host, AnyException);
    if (code != 0) {
        const Locked locked;
        Event("fault: " + host.Name + " " + Crash(host, code));
    }
    return 0;
}

// --- The board's side, on the main thread. ---

constexpr std::string_view MenuText =
    "Menu: c = chat, w = who is online, r = run a plug-in, q = quit\n";
constexpr std::string_view ChatHelp =
    "You are in the chat: what you type goes to everyone here. /who, /run, /menu, /quit\n";

void ShowPlacePrompt(Connection& connection)
{
    ShowPrompt(connection, connection.At == Stage::Chat ? "chat> " : "menu> ");
}

void Close(Connection& connection)
{
    connection.At = Stage::Closing;
}

void ListOnline(Connection& connection)
{
    std::string text = "Online:\n";
    for (const BoardUser* user : Running->Live.Online()) {
        text += "  CH:" + std::to_string(user->Channel) + " " + Cp932ToUtf8(user->Handle) + " (" +
                Cp932ToUtf8(user->Id) + ", " + Cp932ToUtf8(user->Activity) + ")" +
                (Running->Live.Background(user->Channel) ? " [board file]" : "") + "\n";
    }
    Tell(connection, text);
}

void Run(Connection& connection, std::string_view which)
{
    const auto& hosts = Running->Hosts;
    std::size_t index = 0;
    if (hosts.size() > 1) {
        const std::string chosen(which);
        const bool number = !chosen.empty() && chosen.size() < 3 &&
                            chosen.find_first_not_of("0123456789") == std::string::npos;
        index = number ? static_cast<std::size_t>(std::stoul(chosen)) : 0;
        if (index < 1 || index > hosts.size()) {
            std::string list = "Which one? (run N)\n";
            for (std::size_t k = 0; k < hosts.size(); ++k) {
                list += "  " + std::to_string(k + 1) + " " + hosts[k]->Name +
                        (hosts[k]->Unloaded ? " (unloaded)" : "") + "\n";
            }
            Tell(connection, list);
            ShowPlacePrompt(connection);
            return;
        }
        --index;
    }
    PlugInHost& host = *hosts.at(index);
    if (host.Unloaded || host.Broken) {
        Tell(connection, "(" + host.Name + " was unloaded)\n");
        ShowPlacePrompt(connection);
        return;
    }
    connection.Back = connection.At;
    connection.At = Stage::InPlugIn;
    connection.Using = &host;
    connection.Prompt.clear();
    if (const std::optional<std::int32_t> inside = host.Queue.Want(connection.Channel)) {
        const std::string user = Handle(Running->Live.At(*inside));
        Event(Who(connection.Channel) + " waits for " + host.Name + " (" + user + " is using it)");
        Tell(connection, "waiting: " + user + " is using " + host.Name + "\n");
        return;
    }
    Event(Who(connection.Channel) + " runs " + host.Name);
    host.Channel = connection.Channel;
    SetEvent(host.Job);
}

// A line the user typed, in code page 932, or why it cannot be.
Result<std::string> Cp932Line(const Connection& connection, const std::string& line)
{
    if (connection.Editor.GetCharset() == Charset::Cp932) {
        return line;
    }
    return ToCp932(line);
}

void Chat(Connection& from, const std::string& cp932)
{
    const std::string text = "[" + Handle(Running->Live.At(from.Channel)) + "] " + Cp932ToUtf8(cp932);
    for (auto& [channel, connection] : Running->Connections) {
        const BoardUser* user = Running->Live.At(channel);
        if (connection.get() != &from && user != nullptr && user->Activity == ChatActivity) {
            Deliver(*connection, text);
        }
    }
}

void Quit(Connection& connection)
{
    Tell(connection, "Goodbye.\n");
    Close(connection);
}

void Logged(Connection& connection, const std::string& line)
{
    const Result<std::string> text = Cp932Line(connection, line);
    if (!text.Ok()) {
        Tell(connection, "(not sent: it " + text.Problem() + "; try again)\n");
        ShowPlacePrompt(connection);
        return;
    }
    const std::string& said = text.Value();
    const std::string word = said.substr(0, said.find(' '));
    const std::string rest = said.size() > word.size() ? said.substr(word.size() + 1) : std::string();
    if (connection.At == Stage::Menu) {
        if (word == "c" || word == "chat") {
            connection.At = Stage::Chat;
            Running->Live.SetActivity(connection.Channel, ChatActivity);
            Tell(connection, std::string(ChatHelp));
        } else if (word == "w" || word == "who") {
            ListOnline(connection);
        } else if (word == "r" || word == "run") {
            Run(connection, rest);
            return;
        } else if (word == "q" || word == "quit") {
            Quit(connection);
            return;
        } else if (!said.empty()) {
            Tell(connection, std::string(MenuText));
        }
    } else if (word == "/who") {
        ListOnline(connection);
    } else if (word == "/run") {
        Run(connection, rest);
        return;
    } else if (word == "/menu") {
        connection.At = Stage::Menu;
        Running->Live.SetActivity(connection.Channel, MenuActivity);
        Tell(connection, std::string(MenuText));
    } else if (word == "/quit") {
        Quit(connection);
        return;
    } else if (!said.empty()) {
        Chat(connection, said);
    }
    ShowPlacePrompt(connection);
}

void AskHandle(Connection& connection)
{
    ShowPrompt(connection, "Handle (up to 15 bytes in Shift_JIS: 15 letters, 7 kanji): ");
}

void Connected(Connection& connection, Charset charset)
{
    connection.Out += ProbeCleanup();
    connection.Editor.SetCharset(charset);
    connection.At = Stage::Charset;
    Event("connect " + connection.Peer + " on CH:" + std::to_string(connection.Channel) + ": terminal " +
          connection.TerminalType + ", window " +
          (connection.Width == 0 ? std::string("unknown")
                                 : std::to_string(connection.Width) + "x" + std::to_string(connection.Height)) +
          ", " + std::string(CharsetName(charset)));
    Tell(connection, "Quobrell host simulator: a board of " + std::to_string(Running->Hosts.size()) + " plug-in" +
                        (Running->Hosts.size() == 1 ? "" : "s") + "\n");
    Tell(connection, "Charset: " + std::string(CharsetName(charset)) + ". Sample: 日本語のテキスト\n");
    ShowPrompt(connection, "Enter if the sample reads right, or s for Shift_JIS, u for UTF-8: ");
}

void Line(Connection& connection, const std::string& line)
{
    switch (connection.At) {
    case Stage::Charset: {
        const bool sjis = line == "s" || line == "S";
        const bool utf8 = line == "u" || line == "U";
        if (sjis || utf8) {
            const Charset chosen = sjis ? Charset::Cp932 : Charset::Utf8;
            connection.Editor.SetCharset(chosen);
            Tell(connection, "Charset: " + std::string(CharsetName(chosen)) + ". Sample: 日本語のテキスト\n");
            Event("CH:" + std::to_string(connection.Channel) + " chose " + std::string(CharsetName(chosen)));
        }
        connection.At = Stage::Handle;
        AskHandle(connection);
        return;
    }
    case Stage::Handle: {
        const Result<std::string> handle = Cp932Line(connection, line);
        const Result<std::string> id = handle.Ok() ? Running->Live.Login(connection.Channel, handle.Value())
                                                   : Result<std::string>::Failure(handle.Problem());
        if (!id.Ok()) {
            Tell(connection, "(" + id.Problem() + ")\n");
            AskHandle(connection);
            return;
        }
        connection.At = Stage::Menu;
        Event(Who(connection.Channel) + " logged in (id " + id.Value() + ")");
        Tell(connection, "Welcome, " + Who(connection.Channel) + " (id " + id.Value() + ").\n" + std::string(MenuText));
        ShowPlacePrompt(connection);
        return;
    }
    case Stage::Menu:
    case Stage::Chat: Logged(connection, line); return;
    case Stage::InPlugIn: {
        PlugInHost* host = connection.Using;
        if (host == nullptr || host->Channel != connection.Channel || !host->Awaiting) {
            return;  // typed ahead while the plug-in is not asking
        }
        const Result<std::string> reply = Cp932Line(connection, line);
        if (!reply.Ok()) {
            Tell(connection, "(not sent: it " + reply.Problem() + "; try again)\n");
            connection.Out += connection.Prompt;
            return;
        }
        host->Line = reply.Value();
        host->Awaiting = false;
        connection.Prompt.clear();
        SetEvent(host->LineReady);
        return;
    }
    case Stage::Probing:
    case Stage::Closing: return;
    }
}

class Typing final : public TelnetSink {
public:
    explicit Typing(Connection& connection) : connection_(connection) {}
    void Data(unsigned char byte) override
    {
        if (connection_.At == Stage::Probing) {
            if (const std::optional<Charset> told = connection_.Probe.Feed(byte)) {
                connection_.Probed = told;
            }
            return;
        }
        // A key's sequence or a late answer to the probe: nothing to type.
        constexpr unsigned char escape = 0x1B;
        if (byte == escape || connection_.Escape != 0) {
            const bool final = connection_.Escape == 2 ? byte >= 0x40 && byte <= 0x7E
                                                       : connection_.Escape == 1 && byte != '[';
            connection_.Escape = byte == escape ? 1 : final ? 0 : 2;
            return;
        }
        Echo(connection_.Editor.Type(byte));
    }
    void Enter() override
    {
        if (connection_.At == Stage::Probing || connection_.At == Stage::Closing) {
            return;
        }
        std::string line;
        Echo(connection_.Editor.Enter(line));
        Line(connection_, line);
    }
    void Erase() override
    {
        if (connection_.At != Stage::Probing) {
            Echo(connection_.Editor.Erase());
        }
    }
    void TerminalType(std::string_view name) override { connection_.TerminalType = std::string(name); }
    void WindowSize(unsigned width, unsigned height) override  // NOLINT(bugprone-easily-swappable-parameters): the option's order
    {
        connection_.Width = width;
        connection_.Height = height;
    }

private:
    void Echo(const std::string& bytes)
    {
        if (connection_.Telnet.Echoing() || bytes == "\a") {
            connection_.Out += bytes;
        }
    }
    Connection& connection_;
};

// The user is gone; one inside a plug-in is let go when it lets them.
void Disconnect(Connection& connection, std::string_view why)
{
    if (!connection.Gone) {
        const bool named = Running->Live.At(connection.Channel) != nullptr;
        Event(Who(connection.Channel) + (named ? "" : " " + connection.Peer) + " " + std::string(why));
    }
    closesocket(connection.Socket);
    connection.Socket = INVALID_SOCKET;
    connection.Gone = true;
    PlugInHost* host = connection.Using;
    if (host != nullptr && host->Channel == connection.Channel && !host->Unloaded) {
        host->Leave = true;
        SetEvent(host->LineReady);
        return;  // the plug-in's thread frees the channel after Free
    }
    if (host != nullptr) {
        host->Queue.Drop(connection.Channel);
    }
    const std::int32_t channel = connection.Channel;
    Running->Live.Release(channel);
    Running->Connections.erase(channel);
}

void Accept(SOCKET listener)
{
    sockaddr_in peer{};
    int length = sizeof peer;
    const SOCKET socket = accept(listener, reinterpret_cast<sockaddr*>(&peer), &length);
    if (socket == INVALID_SOCKET) {
        return;
    }
    const std::string address = std::string(inet_ntoa(peer.sin_addr)) + ":" + std::to_string(ntohs(peer.sin_port));
    const std::optional<std::int32_t> channel = Running->Live.Reserve();
    if (!channel.has_value()) {
        constexpr std::string_view busy = "All lines are busy: try again later.\r\n";
        send(socket, busy.data(), static_cast<int>(busy.size()), 0);
        closesocket(socket);
        Event("refused " + address + ": all lines are busy");
        return;
    }
    u_long nonBlocking = 1;
    ioctlsocket(socket, static_cast<long>(FIONBIO), &nonBlocking);  // NOLINT(google-runtime-int)
    auto connection = std::make_unique<Connection>();
    connection->Socket = socket;
    connection->Channel = *channel;
    connection->Peer = address;
    connection->Since = GetTickCount();
    connection->LastInput = connection->Since;
    connection->Out = connection->Telnet.Opening() + std::string(ProbeBytes());
    Running->Connections[*channel] = std::move(connection);
}

void Read(Connection& connection)
{
    std::array<char, ReadSize> buffer{};
    const int got = recv(connection.Socket, buffer.data(), static_cast<int>(buffer.size()), 0);
    if (got == 0 || (got < 0 && WSAGetLastError() != WSAEWOULDBLOCK)) {
        Disconnect(connection, "disconnected");
        return;
    }
    if (got < 0) {
        return;
    }
    connection.LastInput = GetTickCount();
    Typing typing(connection);
    std::string reply;
    connection.Telnet.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), typing, reply);
    connection.Out += reply;
}

void Write(Connection& connection)
{
    const int sent = send(connection.Socket, connection.Out.data(), static_cast<int>(connection.Out.size()), 0);
    if (sent > 0) {
        connection.Out.erase(0, static_cast<std::size_t>(sent));
    } else if (WSAGetLastError() != WSAEWOULDBLOCK) {
        Disconnect(connection, "disconnected");
    }
}

// Timers and ends: the probe's second, an idle login, a finished goodbye,
// a reader that fell too far behind. Returns the milliseconds to the next.
DWORD Tend()
{
    const DWORD now = GetTickCount();
    DWORD next = ProbeMilliseconds;
    std::vector<Connection*> ending;
    for (auto& [channel, connection] : Running->Connections) {
        Connection& c = *connection;
        if (c.Gone) {
            continue;
        }
        if (c.At == Stage::Probing) {
            const DWORD waited = now - c.Since;
            // The terminal's type too, when it gives one, for the console.
            const bool typed = c.TerminalType != "unknown" || !(c.Telnet.Asking(telnet::TerminalType) ||
                                                                c.Telnet.Remote(telnet::TerminalType));
            if ((c.Probed.has_value() && typed) || waited >= ProbeMilliseconds) {
                Connected(c, c.Probed.value_or(
                                 CharsetFromTerminalType(c.TerminalType).value_or(Running->Settings.DefaultCharset)));
            } else {
                next = std::min(next, ProbeMilliseconds - waited);
            }
        }
        const DWORD idle = Running->Settings.IdleSeconds * 1000U;
        if ((c.At == Stage::Charset || c.At == Stage::Handle) && now - c.LastInput >= idle) {
            Tell(c, "\n(no login in " + std::to_string(Running->Settings.IdleSeconds) + " s: goodbye)\n");
            Event("CH:" + std::to_string(c.Channel) + " " + c.Peer + " timed out before logging in");
            Close(c);
        }
        if (c.Out.size() > OutputLimit || (c.At == Stage::Closing && c.Out.empty())) {
            ending.push_back(&c);
        }
    }
    for (Connection* c : ending) {
        Disconnect(*c, c->At == Stage::Closing ? "left" : "was dropped: it read nothing of what it was sent");
    }
    return next;
}

BOOL WINAPI ConsoleControl(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        InterlockedExchange(&Running->StopAsked, 1);
        InterlockedExchange(&Running->WakePending, 0);
        WakeMain();
        return TRUE;
    }
    return FALSE;
}

// Every user told, every instance freed, every plug-in unloaded.
void Stop()
{
    {
        const Locked locked;
        Event("closing: Ctrl+C");
        for (auto& [channel, connection] : Running->Connections) {
            Tell(*connection, "\n(the board is closing: goodbye)\n");
        }
        for (const auto& host : Running->Hosts) {
            host->Stopping = true;
            host->Leave = true;
            SetEvent(host->LineReady);
            SetEvent(host->Job);
        }
    }
    for (const auto& host : Running->Hosts) {
        if (host->Thread != nullptr && WaitForSingleObject(host->Thread, StopWaitMilliseconds) == WAIT_TIMEOUT) {
            const Locked locked;
            Event("fault: " + host->Name + " did not return within " + std::to_string(StopWaitMilliseconds / 1000) +
                  " s during " + host->Doing + ": not unloaded");
        }
    }
    const Locked locked;
    for (auto& [channel, connection] : Running->Connections) {
        if (!connection->Gone && !connection->Out.empty()) {
            u_long blocking = 0;
            ioctlsocket(connection->Socket, static_cast<long>(FIONBIO), &blocking);  // NOLINT(google-runtime-int)
            send(connection->Socket, connection->Out.data(), static_cast<int>(connection->Out.size()), 0);
        }
        if (connection->Socket != INVALID_SOCKET) {
            shutdown(connection->Socket, SD_BOTH);
            closesocket(connection->Socket);
        }
    }
    Running->Connections.clear();
    Event("closed: every instance freed, every plug-in unloaded");
}

SOCKET Listen(const ServeSettings& settings, Terminal& console, std::uint16_t& port)
{
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) {
        console.Complain("cannot open a socket: Winsock error " + std::to_string(WSAGetLastError()));
        return INVALID_SOCKET;
    }
    // No other program may take the port from under the board.
    BOOL exclusive = TRUE;
    setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(settings.Port);
    address.sin_addr.s_addr = inet_addr(settings.Address.c_str());
    int length = sizeof address;
    constexpr int backlog = 16;
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, backlog) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        console.Complain("cannot listen on " + settings.Address + ":" + std::to_string(settings.Port) +
                         ": Winsock error " + std::to_string(WSAGetLastError()));
        closesocket(listener);
        return INVALID_SOCKET;
    }
    port = ntohs(address.sin_port);
    return listener;
}

bool OpenWake()
{
    Running->Wake = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in& address = Running->WakeAddress;
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    u_long nonBlocking = 1;
    return Running->Wake != INVALID_SOCKET &&
           bind(Running->Wake, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           getsockname(Running->Wake, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           ioctlsocket(Running->Wake, static_cast<long>(FIONBIO), &nonBlocking) == 0;  // NOLINT(google-runtime-int)
}

bool StartPlugIns(Terminal& console)
{
    for (const PlugInFile& file : Running->Settings.PlugIns) {
        auto host = std::make_unique<PlugInHost>();
        host->File = file;
        host->Job = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        host->LineReady = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        host->Loaded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        PlugInHost& started = *host;
        Running->Hosts.push_back(std::move(host));
        started.Thread = CreateThread(nullptr, 0, &PlugInThread, &started, 0, &started.ThreadId);
        if (started.Thread == nullptr) {
            console.Complain("cannot start a thread for " + file.Shown);
            return false;
        }
        WaitForSingleObject(started.Loaded, INFINITE);
        if (!started.LoadProblem.empty()) {
            console.Complain("cannot load the plug-in \"" + file.Shown + "\": " + started.LoadProblem);
            WaitForSingleObject(started.Thread, INFINITE);
            return false;
        }
        Event("plug-in " + started.Name + ": " + file.Shown);
    }
    return true;
}

// The fd_set macros, once each.
void Watch(SOCKET socket, fd_set& set)
{
    FD_SET(socket, &set);
}

bool Ready(SOCKET socket, fd_set& set)
{
    return FD_ISSET(socket, &set) != 0;
}

// What select waits for, and for how long at most.
DWORD Sets(SOCKET listener, fd_set& reading, fd_set& writing)
{
    FD_ZERO(&reading);
    FD_ZERO(&writing);
    const Locked locked;
    const DWORD wait = Tend();
    Watch(listener, reading);
    Watch(Running->Wake, reading);
    for (auto& [channel, connection] : Running->Connections) {
        if (!connection->Gone) {
            Watch(connection->Socket, reading);
            if (!connection->Out.empty()) {
                Watch(connection->Socket, writing);
            }
        }
    }
    return wait;
}

void ServeConnection(std::int32_t channel, fd_set& reading, fd_set& writing)
{
    const auto found = Running->Connections.find(channel);
    if (found == Running->Connections.end() || found->second->Gone) {
        return;
    }
    const SOCKET socket = found->second->Socket;
    if (Ready(socket, reading)) {
        Read(*found->second);
    }
    // Reading may have ended it.
    const auto still = Running->Connections.find(channel);
    if (still != Running->Connections.end() && !still->second->Gone && Ready(socket, writing) &&
        !still->second->Out.empty()) {
        Write(*still->second);
    }
}

void Handle(SOCKET listener, fd_set& reading, fd_set& writing)
{
    const Locked locked;
    if (Ready(Running->Wake, reading)) {
        InterlockedExchange(&Running->WakePending, 0);
        std::array<char, 64> drain{};
        while (recv(Running->Wake, drain.data(), static_cast<int>(drain.size()), 0) > 0) {
        }
    }
    if (Ready(listener, reading)) {
        Accept(listener);
    }
    std::vector<std::int32_t> channels;
    for (auto& [channel, connection] : Running->Connections) {
        channels.push_back(channel);
    }
    for (const std::int32_t channel : channels) {
        ServeConnection(channel, reading, writing);
    }
}

void Loop(SOCKET listener)
{
    for (;;) {
        fd_set reading;
        fd_set writing;
        const DWORD wait = Sets(listener, reading, writing);
        timeval timeout{static_cast<long>(wait / 1000), static_cast<long>((wait % 1000) * 1000)};  // NOLINT(google-runtime-int)
        const int ready = select(0, &reading, &writing, nullptr, &timeout);
        if (Running->StopAsked != 0) {
            return;
        }
        if (ready > 0) {
            Handle(listener, reading, writing);
        }
    }
}

int ServeWith(Server& server)
{
    const ServeSettings& settings = server.Settings;
    Terminal& console = *server.Console;
    std::uint16_t port = 0;
    const SOCKET listener = Listen(settings, console, port);
    if (listener == INVALID_SOCKET || !OpenWake()) {
        return CannotServe;
    }
    if (!StartPlugIns(console)) {
        Stop();
        return RunFailed;
    }
    SetConsoleCtrlHandler(&ConsoleControl, TRUE);
    if (settings.Address != "127.0.0.1") {
        Event("note: listening on " + settings.Address + ", open to the network beyond this computer");
    }
    Event("listening on " + settings.Address + ":" + std::to_string(port) + " (Ctrl+C ends the board)");
    Loop(listener);
    closesocket(listener);
    Stop();
    SetConsoleCtrlHandler(&ConsoleControl, FALSE);
    closesocket(server.Wake);
    return RunCompleted;
}

}  // namespace

int Serve(const ServeSettings& settings, Terminal& console)
{
    if (inet_addr(settings.Address.c_str()) == INADDR_NONE) {
        console.Complain("--listen " + QuotedText(settings.Address) +
                         " is not an IPv4 address such as 0.0.0.0 (see --help)");
        return NothingRan;
    }
    WSADATA winsock{};
    constexpr WORD version = MAKEWORD(2, 2);
    if (WSAStartup(version, &winsock) != 0) {
        console.Complain("cannot start Winsock 2.2");
        return CannotServe;
    }
    Server server;
    server.Settings = settings;
    server.Console = &console;
    server.Live = LiveBoard(settings.Background);
    InitializeCriticalSection(&server.Lock);
    Running = &server;
    const int status = ServeWith(server);
    Running = nullptr;
    WSACleanup();
    return status;
}

}  // namespace simhost::serve
