#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bytes.h"
#include "simhost/host.h"
#include "simhost/host_rules.h"
#include "simhost/leave_call.h"
#include "simhost/trace.h"

namespace simhost::testing {
namespace {

using zelvane::THostInterface;
using zelvane::TUserData;
namespace Entry = zelvane::Entry;

// Lines typed in advance; complaints go to standard error, where a death
// test looks for them.
class ScriptedTerminal final : public Terminal {
public:
    ScriptedTerminal(bool typed, bool echoes, std::vector<std::string> lines, bool decodes = false)
        : typed_(typed), echoes_(echoes), decodes_(decodes), lines_(std::move(lines))
    {
    }
    void Write(std::string_view utf8) override { Output.append(utf8); }
    std::optional<std::string> ReadLine() override
    {
        if (next_ == lines_.size()) {
            return std::nullopt;
        }
        return lines_.at(next_++);
    }
    [[nodiscard]] bool Typed() const override { return typed_; }
    [[nodiscard]] bool Echoes() const override { return echoes_; }
    [[nodiscard]] bool Decodes() const override { return decodes_; }
    void Complain(std::string_view utf8) override
    {
        const std::string line = "simhost: " + std::string(utf8) + "\n";
        (void)std::fwrite(line.data(), 1, line.size(), stderr);
        (void)std::fflush(stderr);
    }

    std::string Output;

private:
    bool typed_;
    bool echoes_;
    bool decodes_;
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

// The plug-in's side: each entry called through the record, as the plug-in
// calls it.
class PlugInSide {
public:
    explicit PlugInSide(const SimulatedHost& host) : record_(host.Record()) {}

    [[nodiscard]] std::uint32_t Context(std::size_t entry) const { return record_.Callbacks[entry].Context; }

    void SendLine(const char* text, std::uint32_t context = 0) const
    {
        Proc<zelvane::TSendLineProc>(Entry::SendLine)(Or(context, Entry::SendLine), text);
    }
    std::string InputLine(const char* prompt, std::uint32_t context = 0) const
    {
        const char* reply = Proc<zelvane::TInputLineProc>(Entry::InputLine)(Or(context, Entry::InputLine), prompt);
        return reply == nullptr ? "(null)" : reply;
    }
    [[nodiscard]] unsigned IsOnline(std::int32_t channel, std::uint32_t context = 0) const
    {
        return Proc<zelvane::TIsOnlineProc>(Entry::IsOnline)(Or(context, Entry::IsOnline), channel);
    }
    void GetUserData(TUserData* result, std::int32_t channel, std::uint32_t context = 0) const
    {
        Proc<zelvane::TGetUserDataProc>(Entry::GetUserData)(result, Or(context, Entry::GetUserData), channel);
    }
    void SendTelegram(std::int32_t channel, const char* sender, const char* message, std::uint32_t context = 0) const
    {
        Proc<zelvane::TSendTelegramProc>(Entry::SendTelegram)(Or(context, Entry::SendTelegram), channel, sender,
                                                                message);
    }
    // An entry called as if it took only the context.
    void Other(std::size_t entry) const
    {
        using Proc1 = void(ZV_STDCALL*)(std::uint32_t);
        Proc<Proc1>(entry)(Context(entry));
    }

private:
    template <typename P>
    [[nodiscard]] P Proc(std::size_t entry) const
    {
        return reinterpret_cast<P>(record_.Callbacks[entry].Proc);
    }
    [[nodiscard]] std::uint32_t Or(std::uint32_t context, std::size_t entry) const
    {
        return context != 0 ? context : Context(entry);
    }
    THostInterface record_;
};

Board SmallBoard()
{
    Board board;
    board.Add({5, "S0005", "Sender", "Chat", true});
    board.Add({7, "T0001", "Taro", "Chat", true});
    board.Add({8, "B0008", "Busy", "Menu", true});
    board.Add({9, "N0009", Bytes("96b0 82e8 944c"), "", false});  // 眠り猫, not online
    return board;
}

TEST(SimhostHost, ShowsTheUsersScreenTheTelegramsAndASummary)
{
    const Board board = SmallBoard();
    ScriptedTerminal terminal(false, false, {});
    SimulatedHost host(board, 5, terminal, false);
    host.AnswerWith(Bytes("82b1 82f1 945c"));  // こん能
    const PlugInSide plugIn(host);
    TUserData user{};
    plugIn.GetUserData(&user, 5);  // as Create does: not part of the command

    host.BeginCommand();
    plugIn.SendLine("\r\nHello");
    EXPECT_EQ(HexBytes(plugIn.InputLine("Q>")), "82 b1 82 f1 94 5c");
    plugIn.SendLine("");
    std::string online;
    for (std::int32_t channel = 0; channel <= 100; ++channel) {
        if (plugIn.IsOnline(channel) != 0) {
            online += " " + std::to_string(channel) + "=" + std::to_string(plugIn.IsOnline(channel));
        }
    }
    plugIn.GetUserData(&user, 7);
    plugIn.GetUserData(&user, 8);
    plugIn.SendTelegram(7, "Sender", "\x82\xb1\x82\xf1\x94\x5c");
    plugIn.SendLine("CH:7 done\r\n");
    host.EndCommand();
    host.ShowTelegrams();
    terminal.Write(host.Summary());

    EXPECT_EQ(online, " 5=1 7=1 8=1");  // not channel 9, whose user is not online
    EXPECT_EQ(terminal.Output,
              "|\n"
              "| Hello\n"
              "| Q>こん能\n"
              "|\n"
              "| CH:7 done\n"
              "|\n"
              "Telegrams:\n"
              "  CH:7 Taro received from Sender: 「こん能」\n"
              "Host: 1 telegram delivered, 2 users scanned, 104 channels asked.");
    EXPECT_TRUE(host.Faults().empty()) << host.Faults().front();
}

TEST(SimhostHost, ShowsEachMessageQuotedSoThatBlankOnesDiffer)
{
    const Board board = SmallBoard();
    ScriptedTerminal terminal(false, false, {});
    SimulatedHost host(board, 5, terminal, false);
    const PlugInSide plugIn(host);
    for (const char* message : {"", "  ", "(empty)"}) {
        plugIn.SendTelegram(7, "Sender", message);
    }
    host.ShowTelegrams();
    EXPECT_EQ(terminal.Output,
              "Telegrams:\n"
              "  CH:7 Taro received from Sender: 「」\n"
              "  CH:7 Taro received from Sender: 「  」\n"
              "  CH:7 Taro received from Sender: 「(empty)」\n");
}

TEST(SimhostHost, WritesTheWholeUserRecordFromTheBoard)
{
    const Board board = SmallBoard();
    ScriptedTerminal terminal(false, false, {});
    SimulatedHost host(board, 5, terminal, false);
    const PlugInSide plugIn(host);
    struct Case {
        std::int32_t Channel;
        std::string Record;
    };
    // Bytes after each count are not zero, so reading past a count shows.
    const std::string unused(29, '?');
    const Case cases[] = {
        {7, std::string("\x05T0001???") + "\x04Taro???????????" + unused + "\x04" "Chat????"},
        {9, std::string("\x05N0009???") + "\x06" + Bytes("96b0 82e8 944c") + "?????????" + unused +
                std::string(1, '\0') + "????????"},
        {50, std::string(1, '\0') + "????????" + std::string(1, '\0') + std::string(15, '?') + unused +
                 std::string(1, '\0') + "????????"},
    };
    for (const Case& c : cases) {
        TUserData user{};
        plugIn.GetUserData(&user, c.Channel);
        EXPECT_EQ(HexBytes(std::string_view(reinterpret_cast<const char*>(&user), sizeof user)), HexBytes(c.Record))
            << "channel " << c.Channel;
    }

    Board full;
    full.Add({42, "12345678", Bytes("945c 90a8 82cc 955c 8c76 8e5a 8c57 41"), "Chatting", true});
    SimulatedHost fullHost(full, 42, terminal, false);
    TUserData user{};
    PlugInSide(fullHost).GetUserData(&user, 42);
    EXPECT_EQ(HexBytes(std::string_view(reinterpret_cast<const char*>(&user), sizeof user)),
              HexBytes("\x08" "12345678" "\x0f" + Bytes("945c 90a8 82cc 955c 8c76 8e5a 8c57 41") + unused +
                       "\x08" "Chatting"));
    EXPECT_TRUE(fullHost.Faults().empty());
}

// The one judge of a text handed to the host, for every host the simulator
// plays: what may be read at its address in, the rule and the reason out.
TEST(SimhostHostRules, JudgesATextByWhatMayBeReadAtItsAddress)
{
    struct Case {
        std::string Readable;
        std::optional<HostRule> Rule;
        std::string Why;
    };
    const std::string sound = Bytes("955c 8e a6") + "ok";  // 表示ok: a trail byte 0x5C
    const Case cases[] = {
        {sound + '\0' + "after", std::nullopt, ""},
        {std::string(1, '\0'), std::nullopt, ""},
        {std::string(TextLimit - 1, 'a') + '\0', std::nullopt, ""},
        {"AAAA", HostRule::Text, "has no NUL in the 4 bytes that may be read"},
        {std::string(TextScanLimit, 'A'), HostRule::Text, "has no NUL within 4194304 bytes"},
        {Bytes("42 81 20 41") + '\0', HostRule::Text, "is not valid code page 932: 42 81 20 41"},
        {"ab" + Bytes("82") + '\0', HostRule::CutText,
         "ends inside a double-byte character: its last byte, 82, is a lead byte with no trail byte after it"},
        {std::string(TextLimit, 'a') + '\0', HostRule::LongText,
         "is 4096 bytes long before its NUL, over the 4096 a host may keep of a text"},
    };
    for (const Case& c : cases) {
        const std::optional<TextFault> fault = JudgeText(c.Readable);
        const std::string shown = HexBytes(c.Readable.substr(0, 16));
        ASSERT_EQ(fault.has_value(), c.Rule.has_value()) << shown;
        if (fault.has_value()) {
            EXPECT_EQ(fault->Rule, *c.Rule) << shown;
            EXPECT_EQ(fault->Why, c.Why) << shown;
        }
    }
    const std::optional<Breach> breach = JudgeText(Entry::SendTelegram, "sender", "AAAA");
    ASSERT_TRUE(breach.has_value());
    EXPECT_EQ(breach->What, "entry 17 SendTelegram's sender has no NUL in the 4 bytes that may be read");
}

TEST(SimhostHost, GivesEveryEntryOfEveryChannelItsOwnContext)
{
    const Board board = SmallBoard();
    ScriptedTerminal terminal(false, false, {});
    std::set<std::uint32_t> contexts;
    for (const std::int32_t channel : {5, 7}) {
        SimulatedHost host(board, channel, terminal, false);
        const THostInterface record = host.Record();
        for (const zelvane::THostCallback& entry : record.Callbacks) {
            EXPECT_NE(entry.Proc, nullptr);
            contexts.insert(entry.Context);
        }
    }
    EXPECT_EQ(contexts.size(), 2 * zelvane::HostCallbackCount);
}

TEST(SimhostHost, KeepsAFaultForEachCallAgainstItsRules)
{
    const Board board = SmallBoard();
    ScriptedTerminal terminal(false, false, {});
    SimulatedHost host(board, 5, terminal, false);
    host.AnswerWith("x");
    const PlugInSide plugIn(host);
    SimulatedHost other(board, 7, terminal, false);  // now the one serving, with channel 7's record
    const std::uint32_t channel5 = plugIn.Context(Entry::SendLine);
    plugIn.SendLine("a", channel5);
    plugIn.SendLine("a", PlugInSide(other).Context(Entry::InputLine));
    TUserData user{};
    plugIn.GetUserData(&user, 5);
    plugIn.GetUserData(nullptr, 7, PlugInSide(other).Context(Entry::GetUserData));
    plugIn.GetUserData(&user, 101, PlugInSide(other).Context(Entry::GetUserData));
    plugIn.SendTelegram(9, "Taro", "hi", PlugInSide(other).Context(Entry::SendTelegram));
    plugIn.SendTelegram(50, "Taro", "hi", PlugInSide(other).Context(Entry::SendTelegram));
    plugIn.SendTelegram(7, "Taro", nullptr, PlugInSide(other).Context(Entry::SendTelegram));
    plugIn.SendLine(nullptr, PlugInSide(other).Context(Entry::SendLine));

    std::string faults;
    for (const std::string& fault : other.Faults()) {
        faults += fault + "\n";
    }
    EXPECT_EQ(faults,
              "entry 3 SendLine was called with context 0x5a030005, not the 0x5a030007 given for it on channel 7\n"
              "entry 3 SendLine was called with context 0x5a070007, not the 0x5a030007 given for it on channel 7\n"
              "entry 13 GetUserData was called with context 0x5a0d0005, not the 0x5a0d0007 given for it on channel 7\n"
              "entry 13 GetUserData was given a null result buffer\n"
              "entry 13 GetUserData was asked for channel 101, outside the board's 0..100\n"
              "a telegram for CH:9 was not delivered: nobody is online there\n"
              "a telegram for CH:50 was not delivered: nobody is online there\n"
              "entry 17 SendTelegram was given a null message\n"
              "entry 3 SendLine was given a null text\n");
    EXPECT_TRUE(other.Telegrams().empty());
}

TEST(SimhostHost, ReadsTheReplyFromTheTerminal)
{
    struct Case {
        const char* Name;
        bool Typed;
        bool Echoes;
        std::vector<std::string> Lines;
        const char* Reply;  // hex
        const char* Output;
    };
    const Case cases[] = {
        {"piped", false, false, {"能 ok", "next"}, "94 5c 20 6f 6b", "| Q>能 ok\n"},
        {"end of input", false, false, {}, "", "| Q>\n"},
        {"empty line", false, false, {""}, "", "| Q>\n"},
        {"typed at a console", true, true, {"はい"}, "82 cd 82 a2", "| Q>"},
        {"typed, end of input", true, true, {}, "", "| Q>"},  // the key ending it was echoed
        {"typed, asked again", true, true, {"hi 😀", "¥", "\x82\xcd\x82\xa2", "あ〜", "はい"}, "82 cd 82 a2",
         "| Q>(not sent: it holds 😀 (U+1F600), not in code page 932; try again)\n"
         "| Q>(not sent: it holds ¥ (U+00A5), not in code page 932; try again)\n"
         "| Q>(not sent: it is Shift-JIS, not UTF-8: set the terminal to UTF-8; try again)\n"
         "| Q>(not sent: it holds 〜 (U+301C), not code page 932's ～ (U+FF5E); try again)\n"
         "| Q>"},
        {"typed, output piped", true, false, {"はい"}, "82 cd 82 a2", "| Q>はい\n"},
        {"typed, output piped, refused", true, false, {"a\x1b[2Jb", "\xff", "はい"}, "82 cd 82 a2",
         "| Q>\n"
         "(not sent: it holds U+001B (ESC, escape), a control code; try again)\n"
         "| Q>\n"
         "(not sent: it is not valid UTF-8; try again)\n"
         "| Q>はい\n"},
    };
    const Board board = SmallBoard();
    for (const Case& c : cases) {
        ScriptedTerminal terminal(c.Typed, c.Echoes, c.Lines);
        SimulatedHost host(board, 5, terminal, false);
        EXPECT_EQ(HexBytes(PlugInSide(host).InputLine("Q>")), c.Reply) << c.Name;
        EXPECT_EQ(terminal.Output, c.Output) << c.Name;
    }
}

// Wine's console hands on the bytes of a Shift-JIS terminal as U+FFFD: there
// it stands for them. Through the line editor it is a character typed.
TEST(SimhostHost, NamesShiftJisThatAConsoleDecodedIntoReplacementCharacters)
{
    const struct {
        const char* Name;
        bool Decodes;
        const char* Output;
    } cases[] = {
        {"a console that decodes", true,
         "| Q>(not sent: it is Shift-JIS, not UTF-8: set the terminal to UTF-8; try again)\n| Q>"},
        {"raw bytes", false, "| Q>(not sent: it holds \xEF\xBF\xBD (U+FFFD), not in code page 932; try again)\n| Q>"},
    };
    const Board board = SmallBoard();
    for (const auto& c : cases) {
        ScriptedTerminal terminal(true, true, {"a\xEF\xBF\xBD\xEF\xBF\xBD", "\xE3\x81\xAF\xE3\x81\x84"}, c.Decodes);
        SimulatedHost host(board, 5, terminal, false);
        EXPECT_EQ(HexBytes(PlugInSide(host).InputLine("Q>")), "82 cd 82 a2") << c.Name;
        EXPECT_EQ(terminal.Output, c.Output) << c.Name;
    }
}

TEST(SimhostHost, LeavesTheCommandWhenAReplyFromAPipeIsRefused)
{
    // Nobody can type it again, and whatever InputLine returned would be
    // sent: the entry goes back to where the command was called instead.
    struct Command {
        const PlugInSide* PlugIn;
        std::string Reply = "(none)";
    };
    const auto run = [](void* argument) {
        auto& command = *static_cast<Command*>(argument);
        command.Reply = command.PlugIn->InputLine("Q>");
    };
    const struct {
        const char* Name;
        bool Typed;
        std::vector<std::string> Lines;
        Ending Expected;
        const char* Reply;
        std::optional<std::string> Refused;
    } cases[] = {
        {"piped, refused", false, {"100¥", "next"}, Ending::Left, "(none)",
         "the reply holds ¥ (U+00A5), not in code page 932"},
        {"piped Shift-JIS", false, {"\x82\xcd\x82\xa2", "next"}, Ending::Left, "(none)",
         "the reply is Shift-JIS (code page 932), not UTF-8"},
        {"piped", false, {"100"}, Ending::Returned, "100", std::nullopt},
        {"typed, refused, then typed again", true, {"100¥", "100"}, Ending::Returned, "100", std::nullopt},
    };
    const Board board = SmallBoard();
    for (const auto& c : cases) {
        ScriptedTerminal terminal(c.Typed, true, c.Lines);
        SimulatedHost host(board, 5, terminal, false);
        const PlugInSide plugIn(host);
        Command command{&plugIn};
        EXPECT_EQ(CallLeavable(run, &command), c.Expected) << c.Name;
        EXPECT_EQ(command.Reply, c.Reply) << c.Name;
        EXPECT_EQ(host.Refused(), c.Refused) << c.Name;
    }
}

TEST(SimhostHostDeathTest, AnEntryTheHostDoesNotProvideEndsTheRunNamingIt)
{
    const Board board = SmallBoard();
    ScriptedTerminal terminal(false, false, {});
    SimulatedHost host(board, 5, terminal, false);
    const PlugInSide plugIn(host);
    EXPECT_EXIT(plugIn.Other(0), ::testing::ExitedWithCode(1),
                "the plug-in called entry 0 \\(context 0x5a000005\\), which this host does not provide");
    EXPECT_EXIT(plugIn.Other(4), ::testing::ExitedWithCode(1), "called entry 4 \\(context 0x5a040005\\)");
    EXPECT_EXIT(plugIn.Other(14), ::testing::ExitedWithCode(1), "called entry 14 \\(context 0x5a0e0005\\)");
    EXPECT_EXIT(plugIn.Other(23), ::testing::ExitedWithCode(1), "called entry 23 \\(context 0x5a170005\\)");
}

}  // namespace
}  // namespace simhost::testing
