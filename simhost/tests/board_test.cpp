#include <gtest/gtest.h>

#include "bytes.h"
#include "simhost/board.h"
#include "simhost/trace.h"

namespace simhost::testing {
namespace {

// One line per user: channel, the three texts in hex, and whether online.
std::string Describe(const Board& board)
{
    std::string out;
    for (const BoardUser& user : board.Users()) {
        out += std::to_string(user.Channel) + " [" + HexBytes(user.Id) + "] [" + HexBytes(user.Handle) + "] [" +
               HexBytes(user.Activity) + "] " + (user.Online ? "online" : "not online") + "\n";
    }
    return out;
}

TEST(SimhostBoard, ReadsOneUserALineInChannelOrder)
{
    const std::string text =
        "\xEF\xBB\xBF# a board as Notepad saves it: a byte order mark, CR LF\r\n"
        "\r\n"
        "100 | Z0100 | 能勢の表計算係A | Chat\r\n"
        "   # an indented comment\r\n"
        "  7|T0001|Taro|Chat  \r\n"
        "0 | ID | Two words | Menu\r\n"
        "\t64\t|\tS0064\t|\t眠り猫\t|\t-\r\n"
        "8 | 12345678 | ｶﾅ | Chatter";  // no line end after the last line
    const Result<Board> board = ParseBoard(text, "board.txt");
    ASSERT_TRUE(board.Ok()) << board.Problem();
    EXPECT_EQ(Describe(board.Value()),
              "0 [49 44] [54 77 6f 20 77 6f 72 64 73] [4d 65 6e 75] online\n"
              "7 [54 30 30 30 31] [54 61 72 6f] [43 68 61 74] online\n"
              "8 [31 32 33 34 35 36 37 38] [b6 c5] [43 68 61 74 74 65 72] online\n"
              "64 [53 30 30 36 34] [96 b0 82 e8 94 4c] [] not online\n"
              "100 [5a 30 31 30 30] [94 5c 90 a8 82 cc 95 5c 8c 76 8e 5a 8c 57 41] [43 68 61 74] online\n");
    EXPECT_EQ(InvokingChannel(board.Value(), std::nullopt).Value(), 7);
}

TEST(SimhostBoard, RefusesABadLineNamingTheFileAndTheLine)
{
    struct Bad {
        const char* Line;
        const char* Problem;
    };
    const Bad cases[] = {
        {"101 | X | Y | Chat", "channel 101 is outside 0..100"},
        {"-1 | X | Y | Chat", "channel -1 is outside 0..100"},
        {"99999999999 | X | Y | Chat", "channel 99999999999 is outside 0..100"},
        {"3a | X | Y | Chat", "channel \"3a\" is not a number"},
        {"5 | X | Y | Chat", "channel 5 is listed twice (first on line 2)"},
        {"6 | 123456789 | Y | Chat", "id \"123456789\" is 9 bytes in code page 932, at most 8"},
        {"6 | X | 能勢の表計算係AB | Chat", "handle \"能勢の表計算係AB\" is 16 bytes in code page 932, at most 15"},
        {"6 | X | Y | チャット中", "activity \"チャット中\" is 10 bytes in code page 932, at most 8"},
        {"6 | X | 😀 | Chat", "handle \"😀\" holds 😀 (U+1F600), not in code page 932"},
        {"6 | ¥ | Y | Chat", "id \"¥\" holds ¥ (U+00A5), not in code page 932"},
        {"6 | X | Y", "missing field: no activity (expected channel | id | handle | activity)"},
        {"6 | X | | Chat", "missing field: no handle (expected channel | id | handle | activity)"},
        {"6", "missing field: no id (expected channel | id | handle | activity)"},
        {"6 | X | Y | Chat | Z", "5 fields, expected 4: channel | id | handle | activity"},
        // Quoted, the field does not do what it was refused for.
        {"6 | X | a\x1b[31mb | Chat",
         "handle \"a^[[31mb\" holds U+001B (ESC, escape), a control code"},
        {"6 | X | a\xc2\x9b" "31mb | Chat",
         "handle \"a^U+009B31mb\" holds U+009B, a control code"},
        // A field too long to quote whole: its first 40 characters, and its length.
        {"6 | X | 能勢の表計算係ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 | Chat",
         "handle \"能勢の表計算係ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456\u2026\" (43 characters) is 50 bytes in code page 932, "
         "at most 15"},
    };
    for (const Bad& c : cases) {
        const std::string text = std::string("# users\n5 | X | Y | Chat\n") + c.Line + "\n7 | X | Y | Chat\n";
        const Result<Board> board = ParseBoard(text, "my board.txt");
        ASSERT_FALSE(board.Ok()) << c.Line;
        EXPECT_EQ(board.Problem(), std::string("my board.txt:3: ") + c.Problem) << c.Line;
    }
}

// The same board in every form a sysop's editor saves: UTF-8 with and
// without a byte order mark, and code page 932 (Notepad's "ANSI" on a
// Japanese Windows), CR LF or LF. 能 and 表 end in 0x5C, ｶﾅ is half-width.
TEST(SimhostBoard, ReadsUtf8AndCodePage932Alike)
{
    const std::string utf8 = "# 能勢の掲示板\r\n3 | T0003 | 能勢の表計算係A | Chat\r\n8 | X | ｶﾅ | Menu\r\n";
    const std::string cp932 = Bytes("23 20 94 5c 90 a8 82 cc 8c 66 8e a6 94 c2 0d 0a") + "3 | T0003 | " +
                              Bytes("94 5c 90 a8 82 cc 95 5c 8c 76 8e 5a 8c 57 41") + " | Chat\n8 | X | " +
                              Bytes("b6 c5") + " | Menu";
    const std::string expected =
        "3 [54 30 30 30 33] [94 5c 90 a8 82 cc 95 5c 8c 76 8e 5a 8c 57 41] [43 68 61 74] online\n"
        "8 [58] [b6 c5] [4d 65 6e 75] online\n";
    for (const std::string& text : {utf8, "\xEF\xBB\xBF" + utf8, cp932}) {
        const Result<Board> board = ParseBoard(text, "board.txt");
        ASSERT_TRUE(board.Ok()) << board.Problem();
        EXPECT_EQ(Describe(board.Value()), expected) << HexBytes(text.substr(0, 8));
    }
}

TEST(SimhostBoard, NamesTheLineAndTheByteOfAFileInNeitherCharacterSet)
{
    struct Bad {
        const char* Name;
        std::string Text;
        const char* Problem;
    };
    const std::string ok = "1 | A | Ann | Chat\n";
    const Bad cases[] = {
        {"code page 932 on line 2, no character on line 3",
         ok + "2 | B | " + Bytes("82 a0") + " | Chat\n3 | C | x" + Bytes("fd") + " | Chat\n",
         "b.txt:3: byte 0xFD (column 10) is no character of code page 932 (Shift-JIS), and the file is not UTF-8 "
         "either (line 2, byte 0x82)"},
        {"a lead byte cut off at the file's end", ok + "2 | B | C | Chat" + Bytes("82"),
         "b.txt:2: byte 0x82 (column 17) is no character of code page 932 (Shift-JIS), and the file is not UTF-8 "
         "either (line 2, byte 0x82)"},
        {"a byte order mark, then code page 932", "\xEF\xBB\xBF" + ok + "2 | B | " + Bytes("82 a0") + " | Chat\n",
         "b.txt:2: byte 0x82 (column 9) is not UTF-8, which the file's byte order mark announces"},
        {"a byte order mark, then an encoded surrogate", "\xEF\xBB\xBF" + ok + "2 | B | \xED\xA0\x80 | Chat\n",
         "b.txt:2: byte 0xED (column 9) is not UTF-8, which the file's byte order mark announces"},
    };
    for (const Bad& c : cases) {
        const Result<Board> board = ParseBoard(c.Text, "b.txt");
        ASSERT_FALSE(board.Ok()) << c.Name;
        EXPECT_EQ(board.Problem(), c.Problem) << c.Name;
    }
}

TEST(SimhostBoard, QuotesAHugeFieldInOneShortLine)
{
    const std::string text = "7 | X | " + std::string(100000, 'a') + " | Chat\n";
    const Result<Board> board = ParseBoard(text, "b.txt");
    ASSERT_FALSE(board.Ok());
    EXPECT_EQ(board.Problem(), "b.txt:1: handle \"" + std::string(40, 'a') +
                                   "\u2026\" (100000 characters) is 100000 bytes in code page 932, at most 15");
}

TEST(SimhostBoard, TakesFieldsFilledToTheirLimits)
{
    const Result<Board> board = ParseBoard("42 | 12345678 | 123456789012345 | Chatting", "full.txt");
    ASSERT_TRUE(board.Ok()) << board.Problem();
    EXPECT_EQ(Describe(board.Value()),
              "42 [31 32 33 34 35 36 37 38] [31 32 33 34 35 36 37 38 39 30 31 32 33 34 35] "
              "[43 68 61 74 74 69 6e 67] online\n");
}

TEST(SimhostBoard, TheBuiltInBoardHasWhatADemonstrationNeeds)
{
    const Result<Board> parsed = ParseBoard(BuiltInBoardText, "built-in board");
    ASSERT_TRUE(parsed.Ok()) << parsed.Problem();
    const Board& board = parsed.Value();
    for (const std::int32_t channel : {0, 3, 9, 42, 100}) {
        ASSERT_NE(board.At(channel), nullptr) << channel;
    }
    std::string activities;
    std::size_t offline = 0;
    bool fullHandle = false;
    for (const BoardUser& user : board.Users()) {
        activities += " " + user.Activity;
        offline += user.Online ? 0 : 1;
        fullHandle = fullHandle || user.Handle.size() == Board::HandleLimit;
    }
    EXPECT_EQ(activities, " Chat Chat Chat Menu Chat chat  Chatter Chat");
    EXPECT_EQ(offline, 1U);
    EXPECT_TRUE(fullHandle);
    EXPECT_EQ(InvokingChannel(board, std::nullopt).Value(), 0);
    EXPECT_EQ(Describe(BuiltInBoard()), Describe(board));
}

TEST(SimhostBoard, ChoosesTheInvokingUserAmongTheChannelsThePlugInServes)
{
    struct Case {
        const char* Name = nullptr;
        const char* Board = nullptr;
        std::optional<std::int32_t> Asked;
        const char* Expected = nullptr;  // the channel, or the problem
    };
    const char* const mixed = "3 | A | Ann | Menu\n9 | B | Bob | Chat\n64 | C | Cat | -\n100 | D | 百太郎 | Chat\n";
    const Case cases[] = {
        {"default", mixed, std::nullopt, "9"},
        {"asked", mixed, 3, "3"},
        {"asked, past the served channels", mixed, 100,
         "--channel 100 only receives telegrams: the command runs on 0..99"},
        {"asked, not online", mixed, 64, "--channel 64: nobody is online there (Cat is known but not online)"},
        {"asked, nobody there", mixed, 50, "--channel 50: nobody is online there"},
        {"only 100 in the chat", "3 | A | Ann | Menu\n100 | D | Dan | Chat\n", std::nullopt,
         "nobody on 0..99 is in the chat; give --channel for one online there (3)"},
        {"only 100 online", "3 | A | Ann | -\n100 | D | Dan | Chat\n", std::nullopt,
         "nobody is online on 0..99, where the command runs (100 only receives)"},
        {"nobody online", "3 | A | Ann | -\n", std::nullopt,
         "nobody is online on 0..99, where the command runs"},
        {"empty", "# nobody\n", std::nullopt, "the board has no users, so nobody can run the command"},
    };
    for (const Case& c : cases) {
        const Result<Board> board = ParseBoard(c.Board, "b.txt");
        ASSERT_TRUE(board.Ok()) << c.Name << ": " << board.Problem();
        const Result<std::int32_t> channel = InvokingChannel(board.Value(), c.Asked);
        EXPECT_EQ(channel.Ok() ? std::to_string(channel.Value()) : channel.Problem(), c.Expected) << c.Name;
    }
}

}  // namespace
}  // namespace simhost::testing
