// Whole runs of the command, through Create, Call and Free, against a host
// whose every answer comes from the input; each run is checked call by call
// against what the command must do, not only for crashes.
//
// Input, read in order; bytes past the end read as zero:
//   1 byte        the invoking channel, modulo 100
//   63 bytes      its user record as the host gives it at construction
//   then up to three runs of the command, each:
//     1 byte      n, then n % 16 board changes, each:
//                   1 byte first channel (% 101), 1 byte span (1 + % 101,
//                   cut at channel 100), 4 bytes the raw IsOnline answer
//                   (little-endian), 63 bytes the user record
//     1 byte      the reply's form: % 4 == 0 is a null reply
//     2 bytes     its length (little-endian, % 1001), then its bytes
// The host's reply is laid out so that the first byte the command may not
// read (after a NUL, or the 256th) is unreadable.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/exports.h"
#include "telegram/plug_interface.h"
#include "tests/command_trace.h"
#include "tests/fake_host.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/guarded_bytes.h"
#include "tests/stop_error_recorder.h"

namespace {

using namespace quobrell;
using namespace quobrell::testing;

// The host's limits, from the plug-in: the model checks how it keeps them,
// not its figures. No confirmation line reaches LineLimit (execute.cpp
// holds that at compile time); cut_fuzz reaches it.
constexpr std::size_t ReplyLimit = TPlugInterface::ReplyLimit;
constexpr std::size_t MessageLimit = TPlugInterface::MessageLimit;
constexpr std::size_t LineLimit = TPlugInterface::LineLimit;
constexpr std::size_t HandleLimit = sizeof(TUserData{}.Handle.Text);
// The model's own figure, held against the plug-in's.
constexpr std::int32_t LastChannel = 100;
static_assert(LastChannel == LastScannedChannel);
constexpr std::size_t Channels = FakeHost::ChannelCount;
constexpr int MaxRuns = 3;
constexpr int MaxChangesPerRun = 16;
constexpr std::size_t MaxReplyLength = 1000;

void Require(bool condition, const char* what)
{
    if (!condition) {
        const std::string message = std::string("execute_fuzz: ") + what + "\n";
        static_cast<void>(std::fputs(message.c_str(), stderr));
        std::abort();
    }
}

// Code page 932 lead bytes, written out here rather than taken from the
// plug-in, so a wrong table there shows.
bool Leads(char byte)
{
    const auto b = static_cast<unsigned char>(byte);
    return (0x81 <= b && b <= 0x9F) || (0xE0 <= b && b <= 0xFC);
}

// True when `at` falls between characters, walking from the start.
bool OnBoundary(std::string_view text, std::size_t at)
{
    std::size_t i = 0;
    while (i < at) {
        i += Leads(text[i]) ? 2 : 1;
    }
    return i == at;
}

// What a cut to `limit` bytes must keep: all of a text that fits, else the
// longest prefix that ends between characters.
std::string_view Cut(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    while (!OnBoundary(text, end)) {
        --end;
    }
    return text.substr(0, end);
}

// What the host reads of bytes handed over as a C text.
std::string_view UpToNul(std::string_view bytes)
{
    return bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
}

template <std::size_t Capacity>
std::string_view Field(const TCountedString<Capacity>& field)
{
    return {field.Text, std::min<std::size_t>(field.Length, Capacity)};
}

bool InChat(const TUserData& user)
{
    return user.Activity.Length == 4 && std::memcmp(user.Activity.Text, "Chat", 4) == 0;
}

bool Present(std::uint32_t rawAnswer)
{
    return (rawAnswer & 0xFFU) == 1;
}

bool SameRecord(const TUserData& a, const TUserData& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Walks the calls of one run in order.
class Calls {
public:
    explicit Calls(const std::vector<HostCall>& calls) : calls_(calls) {}

    const HostCall& Next(std::size_t entry, const char* what)
    {
        Require(at_ < calls_.size(), what);
        const HostCall& call = calls_[at_++];
        Require(call.Entry == entry, what);
        return call;
    }
    [[nodiscard]] bool Done() const { return at_ == calls_.size(); }

private:
    const std::vector<HostCall>& calls_;
    std::size_t at_ = 0;
};

// Every call of the run, checked against the board and reply it had.
void CheckRun(const FakeHost& host, std::string_view reply, std::string_view sender)
{
    for (const HostCall& call : host.Calls) {
        Require(call.ContextEntry == call.Entry, "a host entry called with another entry's context");
        if (call.Entry == Entry::SendLine) {
            Require(call.Text.size() <= LineLimit, "a line over the line limit");
        }
    }

    Calls calls(host.Calls);
    Require(calls.Next(Entry::SendLine, "the greeting comes first").Text == Greeting,
            "the greeting's text");
    Require(calls.Next(Entry::InputLine, "then the prompt").Text == Prompt, "the prompt's text");
    Require(calls.Next(Entry::SendLine, "then an empty line").Text.empty(), "the first empty line");

    std::optional<std::string> message;
    for (std::int32_t channel = 0; channel <= LastChannel; ++channel) {
        Require(calls.Next(Entry::IsOnline, "each channel 0..100 asked whether online").Channel ==
                    channel,
                "the channels asked in ascending order");
        const FakeHost::Seat& seat = host.Board[static_cast<std::size_t>(channel)];
        if (!Present(seat.Online)) {
            continue;
        }
        Require(calls.Next(Entry::GetUserData, "a present user is looked up").Channel == channel,
                "the user looked up on the channel asked");
        if (!InChat(seat.User)) {
            continue;
        }
        const HostCall& sent = calls.Next(Entry::SendTelegram, "a user in the chat gets the telegram");
        Require(sent.Channel == channel, "the telegram goes to the channel looked up");
        Require(sent.Sender == sender, "the sender is the handle the instance was built with");
        Require(sent.Sender.size() <= HandleLimit, "a sender longer than the handle field");

        Require(sent.Text.size() <= MessageLimit, "a message over the message limit");
        Require(reply.substr(0, sent.Text.size()) == sent.Text, "the message is not the reply's start");
        if (reply.size() <= MessageLimit) {
            Require(sent.Text == reply, "a reply that fits is not sent whole");
        } else {
            Require(OnBoundary(reply, sent.Text.size()), "the message splits a character");
            Require(sent.Text.size() == Cut(reply, MessageLimit).size(),
                    "the message is cut shorter than needed");
        }
        Require(!message || *message == sent.Text, "two telegrams of one run differ");
        message = sent.Text;

        const std::string line = "CH:" + std::to_string(channel) + " " +
                                 std::string(Field(seat.User.Handle)) + "(" +
                                 std::string(Field(seat.User.Id)) + SentSuffix;
        Require(calls.Next(Entry::SendLine, "each telegram is confirmed by one line").Text ==
                    UpToNul(Cut(line, LineLimit)),
                "the confirmation line");
    }
    Require(calls.Next(Entry::SendLine, "an empty line closes the run").Text.empty(),
            "the last empty line");
    Require(calls.Done(), "a call after the last empty line");
}

// The bytes the host hands over as its reply: up to and with the first NUL,
// but never more than the command may read.
std::string ReadableReply(const std::string& bytes)
{
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string::npos && nul < ReplyLimit) {
        return bytes.substr(0, nul + 1);
    }
    if (bytes.size() < ReplyLimit) {
        return bytes + '\0';
    }
    return bytes.substr(0, ReplyLimit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    FakeHost host("F");
    host.KeepTrace = false;
    host.Calls.reserve(4 * FakeHost::ChannelCount + 8);
    ShownErrors().clear();

    const std::int32_t channel = in.Byte() % InstanceCount;
    TUserData& own = host.Board[static_cast<std::size_t>(channel)].User;
    in.Bytes(&own, sizeof own);
    const TUserData built = own;

    TPlugInterface* instance = Create(channel, host.Record());
    Require(instance != nullptr, "no instance");
    Require(host.Calls.size() == 1 && host.Calls[0].Entry == Entry::GetUserData &&
                host.Calls[0].ContextEntry == Entry::GetUserData && host.Calls[0].Channel == channel,
            "construction asks for its own channel's user, and nothing else");
    Require(instance->Channel == channel && SameRecord(instance->User, built),
            "the instance keeps its channel and user");
    const std::string sender(UpToNul(Field(built.Handle)));

    for (int run = 0; run < MaxRuns && (run == 0 || !in.Empty()); ++run) {
        for (int changes = in.Byte() % MaxChangesPerRun; changes > 0; --changes) {
            const std::size_t first = in.Byte() % Channels;
            const std::size_t span = 1 + in.Byte() % Channels;
            FakeHost::Seat seat;
            seat.Online = in.Little(4);
            in.Bytes(&seat.User, sizeof seat.User);
            std::fill_n(host.Board.begin() + static_cast<std::ptrdiff_t>(first),
                        std::min(span, Channels - first), seat);
        }

        const bool nullReply = in.Byte() % 4 == 0;
        std::string bytes(in.Little(2) % (MaxReplyLength + 1), '\0');
        in.Bytes(bytes.data(), bytes.size());
        const GuardedBytes placed(ReadableReply(bytes));
        host.Reply = nullReply ? nullptr : placed.Data();
        const std::string_view reply =
            nullReply ? std::string_view{} : UpToNul(std::string_view(bytes).substr(0, ReplyLimit));

        const TUserData otherBefore = instance->Other;
        host.Calls.clear();
        Call(channel);
        CheckRun(host, reply, sender);

        const TUserData* lastPresent = &otherBefore;
        for (const FakeHost::Seat& seat : host.Board) {
            if (Present(seat.Online)) {
                lastPresent = &seat.User;
            }
        }
        Require(SameRecord(instance->Other, *lastPresent),
                "Other holds the last user looked up, or what it held");
        Require(SameRecord(instance->User, built), "the user captured at construction changed");
    }

    host.Calls.clear();
    Free(channel);
    Require(host.Calls.empty(), "Free calls the host");
    Require(ShownErrors().empty(), "an error was shown");
    Require(IsCalled() == 0, "an instance outlived Free");
    return 0;
}
