#include "host.h"

#include <windows.h>

#include <array>
#include <cstring>
#include <utility>

#include "cp932.h"
#include "host_entries.h"
#include "leave_call.h"
#include "messages.h"
#include "options.h"
#include "trace.h"

namespace simhost {

using zelvane::THostInterface;
using zelvane::THostProc;
using zelvane::TUserData;
namespace Entry = zelvane::Entry;

namespace {

// Context values say which entry and which channel they were given for,
// so a trace shows at a glance whether the plug-in mixed them up.
constexpr std::uint32_t ContextTag = 0x5A000000;
constexpr unsigned ContextEntryShift = 16;

// Bytes of the user record that carry nothing are not zero: a plug-in that
// reads past a count shows garbage instead of working by luck.
constexpr unsigned char UndefinedByte = '?';

// A reply in code page 932, or why not. A terminal set to Shift-JIS sends
// bytes that are no UTF-8 but all code page 932: said as such, with the mend.
// Through Wine's console they arrive as U+FFFD: it decodes the terminal's
// bytes in the locale's character set before the program reads them.
Result<std::string> ReplyInCp932(std::string_view line, const Terminal& terminal)
{
    constexpr std::string_view undecoded = "\xEF\xBF\xBD";  // U+FFFD
    bool utf8 = false;
    (void)Utf8ToUtf16(line, utf8);
    if ((!utf8 && !FirstBrokenCp932Byte(line).has_value()) ||
        (terminal.Decodes() && line.find(undecoded) != std::string_view::npos)) {
        return Result<std::string>::Failure(Say(terminal.Typed() ? Text::IsShiftJisTyped : Text::IsShiftJis));
    }
    return ToCp932(line);
}

// The entries are plain functions that get only a context value: this is
// how they reach the host.
SimulatedHost* Serving = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

SimulatedHost& Host()
{
    if (Serving == nullptr) {
        // No terminal to complain to: the plug-in called after the run.
        const std::string text = "simhost: " + Say(Text::CalledAfterFinish) + "\n";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        ExitProcess(RunFailed);
    }
    return *Serving;
}

// How the record's entries reach this host.
struct RunModeServed {
    static SimulatedHost& Serving(std::size_t /*entry*/) { return Host(); }
    static void AfterInputLine(const char* reply)
    {
        if (reply == nullptr) {
            // Whatever went back to the plug-in would be sent.
            LeaveCall();
        }
    }
    [[noreturn]] static void Unexpected(std::size_t entry, std::uint32_t context) { Host().Unexpected(entry, context); }
};

template <std::size_t Capacity>
void Put(zelvane::TCountedString<Capacity>& field, std::string_view text)
{
    // The board keeps every text within its field.
    const std::size_t length = text.size() < Capacity ? text.size() : Capacity;
    field.Length = static_cast<std::uint8_t>(length);
    std::memcpy(field.Text, text.data(), length);
}

std::string TextOrNull(const char* text)
{
    return text == nullptr ? std::string("null") : TraceText(text);
}

// So that an empty message, one of blanks and one that reads "(empty)"
// all look different.
std::string Quoted(std::string_view text)
{
    return "「" + std::string(text) + "」";
}

std::string Channel(std::int32_t channel)
{
    return "CH:" + std::to_string(channel);
}

}  // namespace

TUserData UserRecord(const BoardUser* user)
{
    TUserData record{};
    std::memset(&record, UndefinedByte, sizeof record);
    const BoardUser none{};
    const BoardUser& seated = user != nullptr ? *user : none;
    Put(record.Id, seated.Id);
    Put(record.Handle, seated.Handle);
    Put(record.Activity, seated.Activity);
    return record;
}

SimulatedHost::SimulatedHost(const Board& board, std::int32_t channel, Terminal& terminal, bool trace)
    : board_(board), channel_(channel), terminal_(terminal), trace_(trace)
{
    Serving = this;
}

SimulatedHost::~SimulatedHost()
{
    if (Serving == this) {
        Serving = nullptr;
    }
}

void SimulatedHost::AnswerWith(std::string cp932)
{
    answer_ = std::move(cp932);
}

std::uint32_t SimulatedHost::ContextFor(std::size_t entry, std::int32_t channel)
{
    return ContextTag | (static_cast<std::uint32_t>(entry) << ContextEntryShift) | static_cast<std::uint32_t>(channel);
}

THostInterface SimulatedHost::Record() const
{
    static const std::array<THostProc, zelvane::HostCallbackCount> procs = HostEntries<RunModeServed>::Procs();
    THostInterface record{};
    for (std::size_t k = 0; zelvane::THostCallback& entry : record.Callbacks) {
        entry = {procs.at(k), ContextFor(k, channel_)};
        ++k;
    }
    return record;
}

void SimulatedHost::BeginCommand()
{
    inCommand_ = true;
    channelsAsked_ = 0;
    usersScanned_ = 0;
}

void SimulatedHost::EndCommand()
{
    inCommand_ = false;
}

void SimulatedHost::Trace(std::string_view utf8) const
{
    if (trace_) {
        terminal_.Write("trace: " + std::string(utf8) + "\n");
    }
}

bool SimulatedHost::CheckContext(std::size_t entry, std::uint32_t context)
{
    const std::optional<Breach> breach =
        JudgeContext(entry, context, ContextFor(entry, channel_), channel_, false, CurrentLanguage());
    if (breach.has_value()) {
        Fault(breach->What);
    }
    return !breach.has_value();
}

void SimulatedHost::Fault(std::string what)
{
    Trace("fault: " + what);
    faults_.push_back(std::move(what));
}

void SimulatedHost::ShowOnScreen(std::string_view cp932, bool endLine)
{
    const std::string text = Cp932ToUtf8(cp932);
    std::string shown;
    std::string line;
    const auto flush = [&](bool end) {
        shown += line.empty() && end ? "|" : "| " + line;
        if (end) {
            shown += '\n';
        }
        line.clear();
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r' || text[at] == '\n') {
            if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
                ++at;
            }
            flush(true);
        } else {
            line += text[at];
        }
    }
    flush(endLine);
    terminal_.Write(shown);
}

void SimulatedHost::SendLine(std::uint32_t context, const char* text)
{
    Trace(EntryName(Entry::SendLine) + "(context " + HexWord(context) + ", text " + TextOrNull(text) + ")");
    CheckContext(Entry::SendLine, context);
    if (text == nullptr) {
        Fault(Say(Text::NullText, {EntryName(Entry::SendLine)}));
        return;
    }
    ShowOnScreen(text, true);
}

const char* SimulatedHost::InputLine(std::uint32_t context, const char* prompt)
{
    Trace(EntryName(Entry::InputLine) + "(context " + HexWord(context) + ", prompt " + TextOrNull(prompt) + ")");
    CheckContext(Entry::InputLine, context);
    if (prompt == nullptr) {
        Fault(Say(Text::NullPrompt, {EntryName(Entry::InputLine)}));
    }
    for (;;) {
        ShowOnScreen(prompt != nullptr ? prompt : "", false);
        if (answer_.has_value()) {
            terminal_.Write(Cp932ToUtf8(*answer_) + "\n");
            reply_ = *answer_;
            break;
        }
        const std::optional<std::string> typed = terminal_.ReadLine();
        const Result<std::string> reply = ReplyInCp932(typed.value_or(""), terminal_);
        if (!terminal_.Echoes()) {
            // What is refused could break the display: only its reason shows.
            terminal_.Write((reply.Ok() ? typed.value_or("") : std::string()) + "\n");
        }
        if (reply.Ok()) {
            reply_ = reply.Value();
            break;
        }
        if (!terminal_.Typed()) {
            refused_ = Say(Text::TheReply, {reply.Problem()});
            Trace(EntryName(Entry::InputLine) + " refused the reply; the command is left");
            return nullptr;
        }
        // Within 80 columns, whichever character it names.
        terminal_.Write(Say(Text::NotSentRetry, {reply.Problem()}) + "\n");
    }
    Trace(EntryName(Entry::InputLine) + " returned " + TraceText(reply_));
    return reply_.c_str();
}

std::uint8_t SimulatedHost::IsOnline(std::uint32_t context, std::int32_t channel)
{
    CheckContext(Entry::IsOnline, context);
    const BoardUser* user = board_.At(channel);
    const std::uint8_t online = user != nullptr && user->Online ? 1 : 0;
    if (inCommand_) {
        ++channelsAsked_;
    }
    Trace(EntryName(Entry::IsOnline) + "(context " + HexWord(context) + ", channel " + std::to_string(channel) +
          ") -> " + std::to_string(online));
    return online;
}

void SimulatedHost::GetUserData(TUserData* result, std::uint32_t context, std::int32_t channel)
{
    const std::string call = EntryName(Entry::GetUserData) + "(result " + HexAddress(result) + ", context " + HexWord(context) + ", channel " + std::to_string(channel) + ")";
    CheckContext(Entry::GetUserData, context);
    if (result == nullptr) {
        Trace(call);
        Fault(Say(Text::NullResult, {EntryName(Entry::GetUserData)}));
        return;
    }
    if (channel < Board::FirstChannel || channel > Board::LastChannel) {
        Fault(Say(Text::AskedOutsideBoard,
                  {EntryName(Entry::GetUserData), std::to_string(channel),
                   std::to_string(Board::FirstChannel) + ".." + std::to_string(Board::LastChannel)}));
    }
    const TUserData record = UserRecord(board_.At(channel));
    *result = record;
    if (inCommand_) {
        ++usersScanned_;
    }
    Trace(call + " -> Id " + TraceText(record.Id.View()) + ", Handle " + TraceText(record.Handle.View()) +
          ", Activity " + TraceText(record.Activity.View()));
}

void SimulatedHost::SendTelegram(std::uint32_t context, std::int32_t channel, const char* sender,
                                 const char* message)
{
    Trace(EntryName(Entry::SendTelegram) + "(context " + HexWord(context) + ", channel " + std::to_string(channel) +
          ", sender " + TextOrNull(sender) + ", message " + TextOrNull(message) + ")");
    CheckContext(Entry::SendTelegram, context);
    if (sender == nullptr || message == nullptr) {
        Fault(Say(sender == nullptr ? Text::NullSender : Text::NullMessage, {EntryName(Entry::SendTelegram)}));
        return;
    }
    const BoardUser* user = board_.At(channel);
    if (user == nullptr || !user->Online) {
        Fault(Say(Text::TelegramNotDelivered, {Channel(channel)}));
        return;
    }
    telegrams_.push_back({channel, sender, message});
}

void SimulatedHost::Unexpected(std::size_t entry, std::uint32_t context)
{
    terminal_.Complain(Say(Text::CalledUnprovided, {EntryName(entry), HexWord(context)}));
    ExitProcess(RunFailed);
}

void SimulatedHost::ShowTelegrams() const
{
    if (telegrams_.empty()) {
        terminal_.Write(Say(Text::TelegramsNone) + "\n");
        return;
    }
    std::string shown = Say(Text::TelegramsHead) + "\n";
    for (const Telegram& telegram : telegrams_) {
        const BoardUser* user = board_.At(telegram.Channel);
        shown += Say(Text::TelegramLine, {Channel(telegram.Channel), Cp932ToUtf8(user != nullptr ? user->Handle : ""),
                                          Cp932ToUtf8(telegram.Sender), Quoted(Cp932ToUtf8(telegram.Message))}) +
                 "\n";
    }
    terminal_.Write(shown);
}

std::string SimulatedHost::Summary() const
{
    return Say(Text::HostSummary, {SayCount(Text::CountTelegrams, telegrams_.size()),
                                   SayCount(Text::CountUsers, usersScanned_), SayCount(Text::CountChannels, channelsAsked_)});
}

}  // namespace simhost
