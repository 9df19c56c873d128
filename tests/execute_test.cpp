#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_trace.h"
#include "fake_host.h"
#include "guarded_bytes.h"
#include "telegram/plug_interface.h"

namespace quobrell::testing {
namespace {

// Runs the command once for the user on channel 50 and returns its trace.
std::string RunOnce(FakeHost& host, std::int32_t channel = 50)
{
    TPlugInterface instance(channel, host.Record());
    host.Trace.clear();
    instance.Execute();
    return host.Trace;
}

TEST(Execute, WithNobodyOnlineAsksEveryChannelAndSendsNothing)
{
    FakeHost host("A");
    host.Reply = "hello";
    ExpectedTrace expected("A");
    expected.SendLine(Greeting).InputLine(Prompt).SendLine("").IsOnline(0, 100).SendLine("");
    EXPECT_EQ(RunOnce(host), expected.Text());
}

TEST(Execute, OneDeliveryReadsExactly)
{
    FakeHost host("A");
    host.SeatUser(50, "S0050", "Sender", "Menu");
    host.SeatUser(7, "T0001", "Taro", "Chat");
    host.Reply = "hi";
    ExpectedTrace expected("A");
    expected.SendLine(Greeting)
        .InputLine(Prompt)
        .SendLine("")
        .IsOnline(0, 7)
        .GetUserData(7)
        .SendTelegram(7, "Sender", "hi")
        .SendLine(TaroReachedOn7)
        .IsOnline(8, 50)
        .GetUserData(50)  // the sender is online but not in the chat
        .IsOnline(51, 100)
        .SendLine("");
    EXPECT_EQ(RunOnce(host), expected.Text());
}

struct Scenario {
    const char* Name;
    std::vector<FakeHost::Seat> Seats;  // channel i of the board is Seats[i]; the rest empty
    std::vector<std::int32_t> Fetched;
    std::vector<Reach> Reached;
};

FakeHost::Seat Seat(std::uint32_t online, std::string_view id, std::string_view handle,
                    std::string_view activity)
{
    return {online, MakeUser(id, handle, activity)};
}

FakeHost::Seat RawActivity(std::uint8_t count, std::string_view bytes)
{
    FakeHost::Seat seat{1, MakeUser("ID", "Raw", "")};
    seat.User.Activity.Length = count;
    std::copy(bytes.begin(), bytes.end(), seat.User.Activity.Text);
    return seat;
}

TEST(Execute, ReachesExactlyTheUsersInTheChatInChannelOrder)
{
    const FakeHost::Seat none{};
    const Scenario scenarios[] = {
        {"only in the chat counts",
         {none, Seat(1, "I1", "Lower", "chat"), Seat(1, "I2", "Spaced", "Chat "),
          Seat(1, "I3", "Longer", "Chatting"), Seat(1, "I4", "Short", "Cha"),
          Seat(1, "I5", "Empty", ""), Seat(1, "I6", "Upper", "CHAT"), RawActivity(255, "ChatChat"),
          RawActivity(4, "chat"), Seat(1, "I9", "Member", "Chat")},
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         {{9, "Member", "I9"}}},
        {"only an answer of exactly one counts as online",
         {Seat(2, "I0", "Two", "Chat"), Seat(255, "I1", "Max", "Chat"),
          Seat(0x100, "I2", "High", "Chat"), Seat(0xABCD0001, "I3", "Noisy", "Chat"),
          Seat(0, "I4", "Off", "Chat"), Seat(1, "I5", "On", "Chat")},
         {3, 5},
         {{3, "Noisy", "I3"}, {5, "On", "I5"}}},
    };
    for (const auto& s : scenarios) {
        FakeHost host("A");
        for (std::size_t i = 0; i < s.Seats.size(); ++i) {
            host.Board[i] = s.Seats[i];
        }
        host.Reply = "msg";
        EXPECT_EQ(RunOnce(host, 60), ExpectedRun("A", s.Fetched, s.Reached, "", "msg")) << s.Name;
    }
}

TEST(Execute, ScansAscendingToChannel100WhateverTheOrderUsersCameIn)
{
    FakeHost host("A");
    host.SeatUser(9, "ID9", "Nine", "Chat");
    host.SeatUser(100, "ID100", "Hundred", "Chat");
    host.SeatUser(3, "ID3", "Three", "Chat");
    host.Reply = "go";
    EXPECT_EQ(RunOnce(host, 42), ExpectedRun("A", {3, 9, 100},
                                             {{3, "Three", "ID3"}, {9, "Nine", "ID9"},
                                              {100, "Hundred", "ID100"}},
                                             "", "go"));
}

TEST(Execute, TheSenderGetsItsOwnTelegramUnderTheNameCapturedAtConstruction)
{
    FakeHost host("A");
    const std::string fullHandle = "FifteenBytesABC";  // all 15 bytes, no terminator stored
    host.SeatUser(5, "ME", fullHandle, "Chat");
    TPlugInterface instance(5, host.Record());
    // The host's record changes after construction; the sender does not.
    host.SeatUser(5, "ME2", "Renamed", "Chat");
    host.Reply = "x";
    host.Trace.clear();
    instance.Execute();
    EXPECT_EQ(host.Trace, ExpectedRun("A", {5}, {{5, "Renamed", "ME2"}}, fullHandle, "x"));
    EXPECT_EQ(instance.Other.Handle.View(), "Renamed") << "Other holds the last user looked up";

    // Each run asks afresh. The host's InputLine reads the reply, which the
    // analyser cannot see.
    // cppcheck-suppress redundantAssignment
    // cppcheck-suppress unreadVariable
    host.Reply = "y";
    host.Trace.clear();
    instance.Execute();
    EXPECT_EQ(host.Trace, ExpectedRun("A", {5}, {{5, "Renamed", "ME2"}}, fullHandle, "y"));
}

TEST(Execute, TheMessageIsTheReplyCutToTheMessageLimitOfWholeCharacters)
{
    constexpr std::size_t limit = TPlugInterface::MessageLimit;
    const std::string a = Hex("82 a0");  // あ
    auto repeat = [](std::string_view unit, std::size_t times) {
        std::string out;
        while (times-- > 0) {
            out += unit;
        }
        return out;
    };
    const struct {
        const char* name;
        std::string reply;
        std::string message;
    } cases[] = {
        {"empty", "", ""},
        {"one byte under", std::string(limit - 1, 'm'), std::string(limit - 1, 'm')},
        {"at the limit", std::string(limit, 'm'), std::string(limit, 'm')},
        {"one byte over", std::string(limit + 1, 'm'), std::string(limit, 'm')},
        {"far over", std::string(limit + 50, 'm'), std::string(limit, 'm')},
        {"a whole reply", std::string(TPlugInterface::ReplyLimit, 'm'), std::string(limit, 'm')},
        {"a character across the limit", "A" + repeat(a, limit / 2 + 10), "A" + repeat(a, (limit - 1) / 2)},
        {"double-byte characters to the limit", repeat(a, limit / 2), repeat(a, limit / 2)},
        {"half-width katakana to the limit", std::string(limit, '\xb1'), std::string(limit, '\xb1')},
        {"backslash trail bytes", repeat(Hex("94 5c"), limit / 2 + 10), repeat(Hex("94 5c"), limit / 2)},
    };
    for (const auto& c : cases) {
        FakeHost host("A");
        host.SeatUser(1, "ID", "To", "Chat");
        host.Reply = c.reply.c_str();
        EXPECT_EQ(RunOnce(host), ExpectedRun("A", {1}, {{1, "To", "ID"}}, "", c.message)) << c.name;
    }
}

TEST(Execute, ReadsNoMoreThanTheReplyLimitOfAnUnterminatedReply)
{
    constexpr std::size_t limit = TPlugInterface::ReplyLimit;
    for (const std::size_t length : {limit, limit + 1, std::size_t{1000}}) {
        const std::string bytes(length, 'r');
        const GuardedBytes reply(bytes);  // nothing readable after the last byte
        FakeHost host("A");
        host.SeatUser(2, "ID", "To", "Chat");
        host.Reply = reply.Data();
        EXPECT_EQ(RunOnce(host), ExpectedRun("A", {2}, {{2, "To", "ID"}}, "", std::string(TPlugInterface::MessageLimit, 'r')))
            << length << " bytes";
    }
}

TEST(Execute, ANullReplyIsAnEmptyMessage)
{
    FakeHost host("A");
    host.SeatUser(2, "ID", "To", "Chat");
    host.Reply = nullptr;
    EXPECT_EQ(RunOnce(host), ExpectedRun("A", {2}, {{2, "To", "ID"}}, "", ""));
}

TEST(Execute, ConfirmationsShowWholeFieldsButNeverBytesPastThem)
{
    FakeHost host("A");
    host.SeatUser(100, "12345678", "FifteenBytesABC", "Chat");
    TUserData& overlong = host.Board[1].User;
    host.SeatUser(1, "IDxxxxxx", "Handle", "Chat");
    overlong.Id.Length = 200;      // a count past the field: read as the field
    overlong.Handle.Length = 16;
    host.Reply = "m";
    EXPECT_EQ(RunOnce(host), ExpectedRun("A", {1, 100},
                                         {{1, std::string("Handle") + std::string(9, '\xcc'), "IDxxxxxx"},
                                          {100, "FifteenBytesABC", "12345678"}},
                                         "", "m"));
}

}  // namespace
}  // namespace quobrell::testing
