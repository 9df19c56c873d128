// A plug-in's runner: the one thread that loads it and calls its
// exports, the host's entries it calls back, the queue of its users, and
// the watchdog that sets aside one that hangs.
#include "rooms.h"

#include <algorithm>
#include <cstring>

#include "simhost/check/harness/child_verdict.h"
#include "simhost/check/harness/guarded.h"
#include "simhost/cp932.h"
#include "simhost/crash_place.h"
#include "simhost/exception_frame.h"
#include "simhost/host.h"
#include "simhost/host_entries.h"
#include "simhost/host_rules.h"
#include "simhost/leave_call.h"
#include "simhost/messages.h"
#include "simhost/trace.h"

namespace simhost::serve {

namespace {

using zelvane::THostInterface;
using zelvane::THostProc;
using zelvane::TUserData;
namespace Entry = zelvane::Entry;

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

// Null when the call did not come from a plug-in's own thread (the console
// says so) or from one set aside as hung: nothing is done for it.
PlugInHost* Checked(std::size_t entry, std::uint32_t context)
{
    PlugInHost* host = CallingHost();
    if (host == nullptr) {
        Event(Say(Text::ServeFault, {Say(Text::ServeWrongThread, {EntryName(entry)})}));
        return nullptr;
    }
    if (host->Hung) {
        return nullptr;
    }
    host->Sign = GetTickCount();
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

// A text the plug-in hands the host, as far as it may be read: a text
// without its NUL does not crash the host that reads it.
std::string_view Readable(const char* text)
{
    return text == nullptr ? std::string_view() : std::string_view(text, check::ReadableBytes(text, TextScanLimit));
}

// What of a text is shown and traced: at most what a host keeps of it.
std::string Kept(std::string_view readable)
{
    return std::string(readable.substr(0, std::min({readable.find('\0'), readable.size(), TextLimit})));
}

// A breach of the host's rules ends the plug-in's stay; a hazard is said
// on the console once a rule, and the plug-in goes on.
void Judge(PlugInHost& host, const std::optional<Breach>& breach)
{
    if (!breach.has_value()) {
        return;
    }
    if (breach->Rule != HostRule::LongText && breach->Rule != HostRule::CutText) {
        HostFault(host, breach);
        return;
    }
    auto& warned = host.Warned.at(static_cast<std::size_t>(breach->Rule));
    if (warned == 0) {
        warned = 1;
        Event(Say(Text::ServeWarnOnce, {host.Name, std::string(RuleCheck(breach->Rule)) + ": " + breach->What}));
    }
}

// A text judged as the entry's `what`; false when it breaks a rule.
bool SoundText(PlugInHost& host, std::size_t entry, std::string_view what, std::string_view readable)
{
    const std::optional<Breach> breach = JudgeText(entry, what, readable);
    Judge(host, breach);
    return !breach.has_value() || breach->Rule == HostRule::LongText || breach->Rule == HostRule::CutText;
}

void SendLineCall(std::uint32_t context, const char* text)
{
    const Locked locked;
    PlugInHost* host = Checked(Entry::SendLine, context);
    if (host == nullptr) {
        return;
    }
    const std::string_view readable = Readable(text);
    Trace(host, EntryName(Entry::SendLine) + "(context " + HexWord(context) + ", text " +
                    (text == nullptr ? std::string("null") : TraceText(Kept(readable))) + ")");
    if (text == nullptr) {
        HostFault(*host, Say(Text::NullText, {EntryName(Entry::SendLine)}));
        return;
    }
    if (!SoundText(*host, Entry::SendLine, "text", readable)) {
        return;
    }
    if (Connection* connection = At(host->Channel)) {
        Tell(*connection, Cp932ToUtf8(Kept(readable)) + "\n");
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
            // One set aside as hung is left at once, as the board has left it.
            const PlugInHost* own = CallingHost();
            return own != nullptr && own->Hung ? nullptr : "";
        }
        const std::string_view readable = Readable(prompt);
        Trace(host, EntryName(Entry::InputLine) + "(context " + HexWord(context) + ", prompt " +
                        (prompt == nullptr ? std::string("null") : TraceText(Kept(readable))) + ")");
        if (prompt == nullptr) {
            HostFault(*host, Say(Text::NullPrompt, {EntryName(Entry::InputLine)}));
        } else if (!SoundText(*host, Entry::InputLine, "prompt", readable)) {
            host->Leave = true;
            return nullptr;
        }
        Connection* connection = At(host->Channel);
        if (connection == nullptr || host->Leave || host->Stopping) {
            host->Leave = true;
            return nullptr;
        }
        ShowPrompt(*connection, Cp932ToUtf8(Kept(readable)));
        host->Awaiting = true;
        host->Line.reset();
        ResetEvent(host->LineReady);
        WakeMain();
    }
    const DWORD waited = WaitForSingleObject(host->LineReady, Running->Settings.InputTimeoutSeconds * 1000U);
    const Locked locked;
    host->Awaiting = false;
    host->Sign = GetTickCount();
    if (host->Line.has_value() && !host->Leave) {
        host->Reply = *host->Line;
        host->Line.reset();
        Trace(host, EntryName(Entry::InputLine) + " returned " + TraceText(host->Reply));
        return host->Reply.c_str();
    }
    if (waited == WAIT_TIMEOUT) {
        host->TimedOut = true;
        if (Connection* connection = At(host->Channel)) {
            Tell(*connection,
                 "\n" + Say(Text::ServeNoAnswer, {std::to_string(Running->Settings.InputTimeoutSeconds)}) + "\n");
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

void GetUserDataCall(TUserData* result, std::uint32_t context, std::int32_t channel)
{
    TUserData record{};
    {
        const Locked locked;
        PlugInHost* host = Checked(Entry::GetUserData, context);
        if (host != nullptr) {
            // Its own user's record needs no question first.
            CheckChannel(*host, Entry::GetUserData, channel, channel != host->Channel);
        }
        if (result == nullptr) {
            if (host != nullptr) {
                HostFault(*host, Say(Text::NullResult, {EntryName(Entry::GetUserData)}));
            }
            return;
        }
        record = UserRecord(Running->Live.At(channel));
        Trace(host, EntryName(Entry::GetUserData) + "(result " + HexAddress(result) + ", context " +
                        HexWord(context) + ", channel " + std::to_string(channel) + ") -> Id " +
                        TraceText(record.Id.View()) + ", Handle " + TraceText(record.Handle.View()) + ", Activity " +
                        TraceText(record.Activity.View()));
    }
    // Written with the board's lock let go: a buffer the plug-in cannot
    // write to crashes its own call, never the whole board.
    *result = record;
}

void SendTelegramCall(std::uint32_t context, std::int32_t channel, const char* sender, const char* message)
{
    const Locked locked;
    PlugInHost* host = Checked(Entry::SendTelegram, context);
    if (host == nullptr) {
        return;
    }
    CheckChannel(*host, Entry::SendTelegram, channel, true);
    const std::string_view readableSender = Readable(sender);
    const std::string_view readableMessage = Readable(message);
    Trace(host, EntryName(Entry::SendTelegram) + "(context " + HexWord(context) + ", channel " +
                    std::to_string(channel) + ", sender " +
                    (sender == nullptr ? std::string("null") : TraceText(Kept(readableSender))) + ", message " +
                    (message == nullptr ? std::string("null") : TraceText(Kept(readableMessage))) + ")");
    if (sender == nullptr || message == nullptr) {
        HostFault(*host, Say(sender == nullptr ? Text::NullSender : Text::NullMessage, {EntryName(Entry::SendTelegram)}));
        return;
    }
    if (!SoundText(*host, Entry::SendTelegram, "sender", readableSender) ||
        !SoundText(*host, Entry::SendTelegram, "message", readableMessage)) {
        return;
    }
    const std::string from = Cp932ToUtf8(Kept(readableSender));
    const std::string text = Cp932ToUtf8(Kept(readableMessage));
    const bool online = Running->Live.IsOnline(channel) != 0;
    Event(Say(Text::ServeTelegram, {Who(host->Channel), Who(channel), from, "「" + text + "」",
                                    !online                            ? Say(Text::ServeNotDelivered)
                                    : Running->Live.Background(channel) ? Say(Text::ServeBackground)
                                                                        : std::string()}));
    if (Connection* connection = At(channel)) {
        Deliver(*connection, Say(Text::ServeTelegramFrom, {from, text}));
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
                HostFault(*host, Say(Text::CalledUnprovided, {EntryName(entry), HexWord(context)}));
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

// An export call starts: the watchdog's clock with it.
void Begin(PlugInHost& host, std::string doing)
{
    const Locked locked;
    host.Doing = std::move(doing);
    host.Answered.fill(std::nullopt);
    host.Busy = true;
    host.Sign = GetTickCount();
}

// Create, Call (left from InputLine when its user has gone), Free: inside
// a frame that catches a crash of any of them.
void RunCommand(void* argument)
{
    auto& command = *static_cast<Command*>(argument);
    PlugInHost& host = *command.Host;
    const std::string number = std::to_string(command.Channel);
    Begin(host, "Create(" + number + ")");
    {
        const Locked locked;
        Trace(&host, "Create(" + number + ", record)");
    }
    const void* instance = host.Dll->Create(command.Channel, Record(command.Channel));
    if (instance == nullptr) {
        const Locked locked;
        HostFault(host, Say(Text::CreateMadeNone, {number}));
        return;
    }
    command.Created = true;
    Begin(host, "Call(" + number + ")");
    command.Ended = CallLeavable(&CallOnly, &command);
    Begin(host, "Free(" + number + ")");
    {
        const Locked locked;
        Trace(&host, std::string("Call(") + number + ") " + (command.Ended == Ending::Returned ? "returned" : "was left") +
                         "; Free(" + number + ")");
    }
    host.Dll->Free(command.Channel);
}

// What the plug-in says of itself, judged as the checker judges it: the
// check's name, the export.
struct OwnText {
    std::string_view Check;
    std::string_view Export;
};
constexpr std::array<OwnText, 2> OwnTexts{{{"fixed.name_text", "Name"}, {"fixed.information_text", "Information"}}};

// A breach of the rules in a text of its own; none when it keeps them.
std::optional<std::string> OwnTextFault(const PlugInHost& host, const OwnText& own, const char* text)
{
    const std::optional<TextFault> fault =
        text == nullptr ? std::optional<TextFault>(TextFault{HostRule::Text, std::string(NullTextWhy)})
                        : JudgeText(Readable(text));
    if (!fault.has_value()) {
        return std::nullopt;
    }
    const std::string said = std::string(own.Check) + ": " + std::string(own.Export) + "'s text " + fault->Why;
    if (fault->Rule == HostRule::LongText || fault->Rule == HostRule::CutText) {
        Event(Say(Text::ServeWarn, {host.File.Shown, said}));
        return std::nullopt;
    }
    return "FAIL " + said;
}

void LoadPlugIn(void* argument)
{
    auto& host = *static_cast<PlugInHost*>(argument);
    Begin(host, "loading");
    Result<std::unique_ptr<PlugIn>> loaded = PlugIn::Load(host.File.Path, host.File.Shown);
    if (!loaded.Ok()) {
        host.LoadProblem = loaded.Problem();
        return;
    }
    host.Dll = std::move(loaded.Value());
    for (const OwnText& own : OwnTexts) {
        Begin(host, std::string(own.Export) + "()");
        const char* text = own.Export == "Name" ? host.Dll->Name() : host.Dll->Information();
        const Locked locked;
        const std::optional<std::string> fault = OwnTextFault(host, own, text);
        if (own.Export == "Name") {
            // A name that breaks the rules is not shown: the file's instead.
            const std::string& file = host.File.Shown;
            host.Name = fault.has_value() ? file.substr(file.find_last_of("\\/") + 1) : Cp932ToUtf8(Kept(Readable(text)));
        }
        if (fault.has_value()) {
            HostFault(host, *fault);
        }
    }
    const Locked locked;
    host.Busy = false;
}

void UnloadPlugIn(void* argument)
{
    static_cast<PlugInHost*>(argument)->Dll.reset();
}

// The checker's words: the exception, the module and offset it was raised
// at, the call it ended.
std::string Crash(const PlugInHost& host, std::uint32_t code, const void* where)
{
    return Say(Text::ServeCrashed, {HexWord(code), check::ExceptionName(code), CrashPlace(where), host.Doing});
}

// Where the plug-in's user goes after its command, and who goes in next.
void AfterCommand(PlugInHost& host, std::int32_t channel, const Command& command)
{
    const auto found = Running->Connections.find(channel);
    Connection* connection = found == Running->Connections.end() ? nullptr : found->second.get();
    const std::string who = Who(channel);
    if (command.Ended == Ending::Left) {
        const Text why = host.TimedOut                                   ? Text::ServeNoAnswerInside
                         : connection == nullptr || connection->Gone ? Text::ServeLeft
                                                                     : Text::ServeStoppedInside;
        Event(Say(Text::ServeInsideInputLine, {Say(why, {who}), host.Name, std::to_string(channel)}));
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
            Event(Say(Text::ServeRuns, {Who(*next), host.Name}));
            Tell(*waiting, Say(Text::ServeYourTurn, {host.Name}) + "\n");
        }
        SetEvent(host.Job);
    }
    WakeMain();
}

// The plug-in is gone: everyone inside or waiting goes back, told why.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
void Unload(PlugInHost& host, const std::string& why, const std::string& outcome, const std::string& told)
{
    Event(Say(Text::ServeFault, {Say(Text::ServeGone, {host.Name, host.File.Shown, why, outcome})}));
    for (const std::int32_t channel : host.Queue.Clear()) {
        const auto found = Running->Connections.find(channel);
        if (found == Running->Connections.end()) {
            continue;
        }
        Connection& connection = *found->second;
        if (connection.Gone) {
            // Left inside a plug-in that will not let them go.
            Running->Live.Release(channel);
            Running->Connections.erase(found);
            continue;
        }
        Tell(connection, told + "\n");
        ReturnFromPlugIn(connection);
        ShowPlacePrompt(connection);
    }
    host.Unloaded = true;
    WakeMain();
}

// Its users are told what its first fault was: a crash, or a rule broken.
void Unload(PlugInHost& host, const std::string& why)
{
    Unload(host, why, Say(Text::ServeUnloaded),
           host.Crashed ? Say(Text::ServeCrashedUnloaded, {host.Name, why}) : Say(Text::ServeBrokeRules, {host.Name}));
}


}  // namespace

void Watchdog(PlugInHost& host, DWORD now)
{
    const DWORD limit = Running->Settings.HangSeconds * 1000U;
    if (limit == 0 || !host.Busy || host.Awaiting || host.Hung || host.Unloaded || now - host.Sign < limit) {
        return;
    }
    // A thread cannot be ended safely (it may hold a lock of the process's
    // own): it is left where it hangs, its plug-in no longer offered.
    host.Hung = true;
    Unload(host, check::HungWords(host.Doing, limit), Say(Text::ServeSetAside, {Say(Text::ServeThreadLeft)}),
           Say(Text::ServeHungAside, {host.Name}));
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

DWORD WINAPI PlugInThread(void* argument)
{
    auto& host = *static_cast<PlugInHost*>(argument);
    const void* where = nullptr;
    std::uint32_t code = CallCatching(&LoadPlugIn, &host, AnyException, where);
    if (code != 0) {
        host.LoadProblem = Say(Text::CannotLoad, {host.File.Shown, Crash(host, code, where)});
    }
    bool broken = false;
    {
        const Locked locked;
        if (host.Broken && host.LoadProblem.empty() && !host.Hung) {
            Unload(host, host.Fault);
        }
        broken = host.Broken;
    }
    SetEvent(host.Loaded);
    if (!host.LoadProblem.empty() || host.Hung) {
        return 0;
    }
    while (!broken) {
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
        code = CallCatching(&RunCommand, &command, AnyException, where);
        const Locked locked;
        host.Busy = false;
        if (host.Hung) {
            // Set aside while it hung: its users have moved on.
            return 0;
        }
        if (code != 0) {
            host.Crashed = host.Fault.empty();
            HostFault(host, Crash(host, code, where));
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
    Begin(host, "FreeLibrary()");
    code = CallCatching(&UnloadPlugIn, &host, AnyException, where);
    if (code != 0) {
        const Locked locked;
        Event(Say(Text::ServeFault, {host.Name + " " + Crash(host, code, where)}));
    }
    return 0;
}

}  // namespace simhost::serve
