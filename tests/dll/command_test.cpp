// The command as the host runs it: Create for the user's channel, then Call.
#include <string>
#include <vector>

#include "command_trace.h"
#include "dll_fixture.h"
#include "fake_host.h"

namespace quobrell::testing {
namespace {

using DllCommand = DllTest;

struct Seated {
    std::int32_t Channel;
    std::uint32_t Online;
    const char* Id;
    const char* Handle;
    const char* Activity;
};

TEST_F(DllCommand, CallRunsTheCommandForTheChannelsUser)
{
    // 表示 ends in trail byte 0x5C, which must reach the host unchanged.
    const std::string reply = "Hi " + Hex("955c 8ea6");
    const struct {
        const char* name;
        std::int32_t sender;
        std::vector<Seated> seats;
        std::vector<std::int32_t> fetched;
        std::vector<Reach> reached;
        std::string senderHandle;
    } scenarios[] = {
        {"nobody online", 50, {}, {}, {}, ""},
        {"members on some channels",
         42,
         {{42, 1, "S0042", "Sender", "Menu"},
          {3, 1, "T0003", "Taro", "Chat"},
          {60, 1, "M0060", "Busy", "Mail"},
          {77, 2, "X0077", "NotOne", "Chat"},
          {100, 1, "H0100", "Hundred", "Chat"}},
         {3, 42, 60, 100},
         {{3, "Taro", "T0003"}, {100, "Hundred", "H0100"}},
         "Sender"},
        {"the sender in the chat on its own channel",
         9,
         {{9, 1, "S0009", "Myself", "Chat"}, {10, 1, "N0010", "Next", "Chat"}},
         {9, 10},
         {{9, "Myself", "S0009"}, {10, "Next", "N0010"}},
         "Myself"},
    };
    for (const auto& s : scenarios) {
        FakeHost host("A");
        for (const Seated& seat : s.seats) {
            host.SeatUser(seat.Channel, seat.Id, seat.Handle, seat.Activity);
            host.Board[static_cast<std::size_t>(seat.Channel)].Online = seat.Online;
        }
        host.Reply = reply.c_str();
        ASSERT_NE(Dll().Create(s.sender, host.Record()), 0U) << s.name;
        host.Trace.clear();

        Dll().Call(s.sender);
        EXPECT_EQ(host.Trace, ExpectedRun("A", s.fetched, s.reached, s.senderHandle, reply)) << s.name;
        EXPECT_EQ(Dll().IsCalled(), 1U) << s.name << ": the instance outlives its command";
        Dll().Free(s.sender);
    }
}

TEST_F(DllCommand, TheConfirmationReadsExactly)
{
    FakeHost host("A");
    host.SeatUser(7, "T0001", "Taro", "Chat");
    host.Reply = "hi";
    Dll().Create(20, host.Record());
    host.Trace.clear();

    Dll().Call(20);
    ExpectedTrace expected("A");
    expected.SendLine(Greeting)
        .InputLine(Prompt)
        .SendLine("")
        .IsOnline(0, 7)
        .GetUserData(7)
        .SendTelegram(7, "", "hi")
        .SendLine(TaroReachedOn7)
        .IsOnline(8, 100)
        .SendLine("");
    EXPECT_EQ(host.Trace, expected.Text());
    Dll().Free(20);
}

}  // namespace
}  // namespace quobrell::testing
