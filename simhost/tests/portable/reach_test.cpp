// What the checks' runs answer with: the reply set, the seeded sequences
// and their table model, the fill pattern and its recogniser.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "simhost/check/harness/pattern.h"
#include "simhost/check/harness/replies.h"
#include "simhost/check/harness/sequences.h"

namespace simhost::check::testing {
namespace {

bool Holds(const std::vector<ReplyText>& set, const std::string& bytes)
{
    return std::any_of(set.begin(), set.end(), [&](const ReplyText& r) { return r.Bytes == bytes; });
}

TEST(ReplySet, ReachesWhatUsersType)
{
    const std::vector<ReplyText> set = ReplySet({"U0003", "Taro"}, {"own one"});
    ASSERT_FALSE(set.empty());
    EXPECT_EQ(set.front().Bytes, "check");  // what a run of one reply gave
    EXPECT_EQ(set.back().Bytes, "own one");
    for (const std::string bytes : {"", "U0003", "Taro", "0", "9", "y", "n", "q", "s", "Y", "N", "Q", "S",
                                    "\x82\xCD\x82\xA2", "\x95\x5C\x8E\xA6"}) {
        EXPECT_TRUE(Holds(set, bytes)) << bytes;
    }
    std::set<std::size_t> lengths;
    for (const ReplyText& reply : set) {
        EXPECT_EQ(reply.Bytes.find('\0'), std::string::npos) << reply.What;  // the host adds the NUL
        EXPECT_FALSE(reply.What.empty());
        lengths.insert(reply.Bytes.size());
    }
    for (const std::size_t length : {1U, 100U, 101U, 199U, 200U, 201U, 254U, 255U}) {
        EXPECT_TRUE(lengths.contains(length)) << length;
    }
    EXPECT_EQ(*lengths.rbegin(), 255U);
    // A cut at 100 bytes that counts bytes, not characters, splits "表".
    EXPECT_TRUE(std::any_of(set.begin(), set.end(), [](const ReplyText& r) {
        return r.Bytes.size() > 101 && r.Bytes[99] == '\x95' && r.Bytes[100] == '\x5C';
    }));
}

TEST(ReplySet, GivenInTurnAndRoundAgain)
{
    ReplyFeed feed({{"a", "1"}, {"b", "2"}});
    EXPECT_FALSE(feed.AllGiven());
    EXPECT_EQ(feed.Next().Bytes, "a");
    EXPECT_EQ(feed.Next().Bytes, "b");
    EXPECT_TRUE(feed.AllGiven());
    EXPECT_EQ(feed.Next().Bytes, "a");
    ReplyFeed none({});
    EXPECT_EQ(none.Next().Bytes, "check");
}

TEST(ReplySet, FileLinesAndTheirEncoding)
{
    EXPECT_EQ(ReplyLines("\xEF\xBB\xBFone\r\ntwo\n\nfour\n"), (std::vector<std::string>{"one", "two", "", "four"}));
    EXPECT_EQ(ReplyLines("last"), std::vector<std::string>{"last"});
    EXPECT_TRUE(ReplyLines("").empty());
    const struct {
        std::string Bytes;
        bool Utf8;
    } cases[] = {
        {"plain", true},
        {"\xE3\x81\xAF\xE3\x81\x84", true},   // はい
        {"\xF0\x9F\x98\x80", true},           // U+1F600
        {"\x82\xCD\x82\xA2", false},          // はい in code page 932
        {"\x95\x5C", false},                  // 表 in code page 932
        {"\xC0\x80", false},                  // overlong NUL
        {"\xED\xA0\x80", false},              // a surrogate
        {"\xE3\x81", false},                  // cut short
        {"\xF4\x90\x80\x80", false},          // past U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsUtf8(c.Bytes), c.Utf8) << c.Bytes;
    }
}

TEST(Sequences, TheSeedRepeatsARun)
{
    const auto same = [](const std::vector<SequenceStep>& a, const std::vector<SequenceStep>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
                   return x.Which == y.Which && x.Channel == y.Channel;
               });
    };
    EXPECT_TRUE(same(MakeSequence(DefaultSequenceSeed, 300), MakeSequence(DefaultSequenceSeed, 300)));
    EXPECT_FALSE(same(MakeSequence(DefaultSequenceSeed, 300), MakeSequence(DefaultSequenceSeed + 1, 300)));
    EXPECT_FALSE(MakeSequence(0, 50).empty());
}

// What a host may do: Call and Free only for a channel with an instance,
// or for one outside the table right after its Create; all freed at the end.
TEST(Sequences, StepsAHostMayMake)
{
    for (const std::uint32_t seed : {DefaultSequenceSeed, 1U, 0xFFFFFFFFU}) {
        const std::vector<SequenceStep> steps = MakeSequence(seed, 400);
        ASSERT_GE(steps.size(), 400U);
        EXPECT_EQ(steps.front().Which, Export::IsCalled);
        EXPECT_EQ(steps.back().Which, Export::IsCalled);
        TableModel model;
        std::optional<std::int32_t> odd;  // created outside the table, not yet freed
        for (std::size_t k = 0; k < steps.size(); ++k) {
            const SequenceStep& step = steps[k];
            const bool outside = step.Channel < 0 || step.Channel > 99;
            const bool channelled = step.Which == Export::Call || step.Which == Export::Free;
            if (channelled && outside) {
                EXPECT_EQ(odd, step.Channel) << seed << " " << k;
            } else if (channelled) {
                EXPECT_TRUE(model.Live(step.Channel)) << seed << " " << k << " " << StepText(step);
            }
            if (outside && step.Which == Export::Create) {
                EXPECT_FALSE(odd.has_value()) << seed << " " << k;
                odd = step.Channel;
            } else if (outside && step.Which == Export::Free) {
                odd.reset();
            }
            model.Apply(step);
        }
        EXPECT_FALSE(odd.has_value());
        EXPECT_EQ(model.IsCalled(), 0);
    }
}

// The default seed's run reaches the cases a fixed order misses.
TEST(Sequences, TheDefaultRunReachesTheTablesEdges)
{
    const std::vector<SequenceStep> steps = MakeSequence(DefaultSequenceSeed, 300);
    TableModel model;
    std::set<std::int32_t> asked_alone;
    bool odd_beside_another = false;
    bool second_create = false;
    bool fixed_after_free = false;
    bool freed_once = false;
    for (const SequenceStep& step : steps) {
        const std::vector<std::int32_t> live = model.LiveChannels();
        if (step.Which == Export::IsCalled && live.size() == 1) {
            asked_alone.insert(live.front());
        }
        odd_beside_another |= step.Which == Export::Create && step.Channel == 100 && !live.empty();
        second_create |= step.Which == Export::Create && model.Live(step.Channel);
        fixed_after_free |= freed_once && (step.Which == Export::Setup || step.Which == Export::Name);
        freed_once |= step.Which == Export::Free;
        model.Apply(step);
    }
    EXPECT_TRUE(asked_alone.contains(99));
    EXPECT_TRUE(asked_alone.contains(0));
    EXPECT_TRUE(odd_beside_another);
    EXPECT_TRUE(second_create);
    EXPECT_TRUE(fixed_after_free);
}

TEST(Sequences, TheModelSaysWhatIsCalledAnswers)
{
    TableModel model;
    EXPECT_EQ(model.IsCalled(), 0);
    EXPECT_EQ(model.Described(), "no instance");
    model.Apply({Export::Create, 100});
    model.Apply({Export::Create, -1});
    EXPECT_EQ(model.IsCalled(), 0);
    model.Apply({Export::Create, 99});
    EXPECT_EQ(model.IsCalled(), 1);
    EXPECT_EQ(model.Described(), "an instance on channel 99 alone");
    for (const std::int32_t channel : {0, 1, 2, 3, 4, 5}) {
        model.Apply({Export::Create, channel});
    }
    EXPECT_EQ(model.Described(), "instances on 7 channels (0, 1, 2, 3, 4 ...)");
    model.Apply({Export::Free, 99});
    model.Apply({Export::Call, 0});
    EXPECT_FALSE(model.Live(99));
    EXPECT_TRUE(model.Live(0));
    EXPECT_EQ(StepText({Export::Free, -1}), "Free(-1)");
    EXPECT_EQ(StepText({Export::InstallInformation, 0}), "InstallInformation(record)");
    EXPECT_EQ(StepText({Export::Name, 5}), "Name()");
}

TEST(FillPattern, NonNulBytesOfWholeCharactersVariedByCheck)
{
    const FillPattern one("host.nobody_online");
    const FillPattern other("table.every_channel");
    std::string a(64, '\0');
    std::string b(64, '\0');
    one.Fill(a.data(), a.size(), 2);
    other.Fill(b.data(), b.size(), 2);
    EXPECT_NE(a, b);
    for (std::size_t k = 0; k < a.size(); ++k) {
        const auto byte = static_cast<unsigned char>(a[k]);
        EXPECT_TRUE(byte >= 0xA1 && byte <= 0xDF) << k;
        if (k > 0) {
            EXPECT_NE(a[k], a[k - 1]) << k;
        }
    }
    EXPECT_NE(one.At(1, 0), one.At(2, 0));
}

TEST(FillPattern, ATextReadPastItsCountIsNamed)
{
    const FillPattern pattern("host.nobody_online");
    std::string pad(11, '\0');
    pattern.Fill(pad.data(), pad.size(), 1);
    FilledFields fields;
    fields.Add("the Handle of channel 3's user data", "Taro", pad);
    fields.Add("the Id of channel 3's user data", "", pad.substr(3));
    EXPECT_EQ(fields.ReadPast("<Taro> hi"), std::nullopt);
    EXPECT_EQ(fields.ReadPast("<Taro" + pad + "> hi"), "the Handle of channel 3's user data (count 4)");
    EXPECT_EQ(fields.ReadPast(pad.substr(3, 2)), "the Id of channel 3's user data (count 0)");
    fields.Clear();
    EXPECT_EQ(fields.ReadPast("Taro" + pad), std::nullopt);
}

}  // namespace
}  // namespace simhost::check::testing
