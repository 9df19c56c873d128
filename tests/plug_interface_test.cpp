#include "telegram/plug_interface.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "counting_new.h"
#include "fake_host.h"


namespace quobrell::testing {
namespace {

bool SameBytes(const void* a, const void* b, std::size_t size)
{
    return std::memcmp(a, b, size) == 0;
}

TEST(PlugInterface, ConstructionCopiesTheEntriesAndFetchesItsOwnUserOnly)
{
    FakeHost host("A");
    host.SeatUser(5, "U0005", "Hanako", "Chat");
    const THostInterface record = host.Record();

    const TPlugInterface instance(5, record);

    EXPECT_EQ(host.Trace, ExpectedTrace("A").GetUserData(5).Text());
    EXPECT_EQ(instance.Channel, 5);
    EXPECT_TRUE(SameBytes(instance.Host, record.Callbacks, sizeof record.Callbacks));
    EXPECT_TRUE(SameBytes(&instance.User, &host.Board[5].User, sizeof(TUserData)));
    const TUserData zero{};
    EXPECT_TRUE(SameBytes(&instance.Other, &zero, sizeof zero)) << "storage starts zero-filled";
}

TEST(PlugInterface, EachInstanceCallsTheEntriesOfItsOwnRecord)
{
    FakeHost a("A");
    FakeHost b("B");
    a.SeatUser(1, "IDA", "Ann", "Chat");
    b.SeatUser(2, "IDB", "Bob", "Chat");
    THostInterface recordA = a.Record();
    TPlugInterface first(1, recordA);
    TPlugInterface second(2, b.Record());
    // Only the copy counts: a record changed after construction is not used.
    recordA = b.Record();

    first.Print("to A");
    second.Print("to B");

    EXPECT_EQ(a.Trace, ExpectedTrace("A").GetUserData(1).SendLine("to A").Text());
    EXPECT_EQ(b.Trace, ExpectedTrace("B").GetUserData(2).SendLine("to B").Text());
}

TEST(PlugInterface, PrintSendsOneLineCutToWholeCharacters)
{
    constexpr std::size_t limit = TPlugInterface::LineLimit;
    const std::string a = Hex("82 a0");
    const struct {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"empty", "", ""},
        {"one byte", "x", "x"},
        {"at the limit", std::string(limit, 'x'), std::string(limit, 'x')},
        {"one byte over", std::string(limit + 1, 'x'), std::string(limit, 'x')},
        {"far over", std::string(limit + 46, 'x'), std::string(limit, 'x')},
        {"a character across the limit", std::string(limit - 1, 'x') + a + "y", std::string(limit - 1, 'x')},
        {"a character ending at the limit", std::string(limit - 2, 'x') + a + "y",
         std::string(limit - 2, 'x') + a},
        {"half-width katakana", std::string(limit + 46, '\xb1'), std::string(limit, '\xb1')},
    };
    for (const auto& c : cases) {
        FakeHost host("A");
        const TPlugInterface instance(3, host.Record());
        host.Trace.clear();
        instance.Print(c.text);
        EXPECT_EQ(host.Trace, ExpectedTrace("A").SendLine(c.shown).Text()) << c.name;
    }
}

TEST(PlugInterface, DestroyingMakesNoHostCall)
{
    FakeHost host("A");
    auto instance = NewPlugInterface(4, host.Record());
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->Channel, 4);
    host.Trace.clear();
    instance.reset();
    EXPECT_EQ(host.Trace, "");
}

// The host's answer may not come back normally; then nothing may have been
// allocated, and nothing may stay allocated (LeakSanitizer checks the latter
// at exit in the sanitizer build).
TEST(PlugInterface, AFailingHostCallLeavesNothingAllocated)
{
    FakeHost host("A");
    const THostInterface record = host.Record();
    unsigned long atHostCall = 0;
    host.OnGetUserData = [&](std::int32_t) {
        atHostCall = Allocations();
        throw std::runtime_error("host gave up");
    };
    const unsigned long before = Allocations();
    EXPECT_THROW((void)NewPlugInterface(6, record), std::runtime_error);
    EXPECT_EQ(atHostCall, before) << "allocated before asking the host";
}

}  // namespace
}  // namespace quobrell::testing
