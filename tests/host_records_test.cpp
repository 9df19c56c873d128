#include "boundary/host_calls.h"

#include <cstring>

#include <gtest/gtest.h>

#include "fake_host.h"

namespace quobrell::testing {
namespace {

TEST(CountedString, ReadsNoByteBeyondItsField)
{
    const struct {
        std::uint8_t count;
        std::string_view expected;
    } cases[] = {{0, ""}, {4, "Chat"}, {8, "Chatters"}, {9, "Chatters"}, {255, "Chatters"}};
    for (const auto& c : cases) {
        TCountedString<8> field{};
        field.Length = c.count;
        std::memcpy(field.Text, "Chatters", 8);
        EXPECT_EQ(field.View(), c.expected) << "count " << int{c.count};
    }
}

TEST(HostCalls, EachCallsItsOwnEntryWithThatEntrysContext)
{
    FakeHost host("A");
    host.Reply = "typed";
    host.Board[7].Online = 1;
    host.Board[8].User = MakeUser("ID8", "Eight", "Chat");
    const THostInterface record = host.Record();
    const auto& entries = record.Callbacks;

    SendLine(entries, "line");
    const char* reply = InputLine(entries, "prompt");
    const bool online = IsOnline(entries, 7);
    TUserData user{};
    GetUserData(entries, 8, user);
    SendTelegram(entries, 9, "from", "text");

    EXPECT_EQ(host.Trace, ExpectedTrace("A")
                              .SendLine("line")
                              .InputLine("prompt")
                              .IsOnline(7, 7)
                              .GetUserData(8)
                              .SendTelegram(9, "from", "text")
                              .Text());
    EXPECT_STREQ(reply, "typed");
    EXPECT_TRUE(online);
    EXPECT_EQ(user.Handle.View(), "Eight");
}

TEST(HostCalls, IsOnlineCountsOnlyALowByteOfOne)
{
    const struct {
        std::uint32_t raw;
        bool present;
    } cases[] = {{0, false},          {1, true},           {2, false},
                 {255, false},        {0x100, false},      {0xABCD0001, true},
                 {0xFFFFFF01, true},  {0x01010100, false}};
    for (const auto& c : cases) {
        FakeHost host("A");
        host.Board[4].Online = c.raw;
        const THostInterface record = host.Record();
        EXPECT_EQ(IsOnline(record.Callbacks, 4), c.present) << "raw answer 0x" << std::hex << c.raw;
    }
}

}  // namespace
}  // namespace quobrell::testing
