// The server's telnet parser, line editor, charset probe and live board,
// as tables of byte sequences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simhost/serve/charset.h"
#include "simhost/serve/line_editor.h"
#include "simhost/serve/live_board.h"
#include "simhost/serve/telnet.h"
#include "simhost/tests/bytes.h"

namespace simhost::serve {
namespace {

using testing::Bytes;

// Each event as a word: "d41" a data byte, "E" Enter, "B" backspace,
// "T:XTERM" a terminal type, "W80x24" a window size.
class Recorder final : public TelnetSink {
public:
    std::string Events;
    void Data(unsigned char byte) override
    {
        constexpr std::string_view hex = "0123456789abcdef";
        constexpr unsigned nibble = 4;
        Add(std::string("d") + hex.at(byte >> nibble) + hex.at(byte & 0xF));
    }
    void Enter() override { Add("E"); }
    void Erase() override { Add("B"); }
    void TerminalType(std::string_view name) override { Add("T:" + std::string(name)); }
    void WindowSize(unsigned width, unsigned height) override
    {
        Add("W" + std::to_string(width) + "x" + std::to_string(height));
    }

private:
    void Add(const std::string& word) { Events += (Events.empty() ? "" : " ") + word; }
};

struct TelnetCase {
    const char* Name;
    std::vector<const char*> Reads;  // hex, one read each
    const char* Events;
    const char* Reply;  // hex, after the opening
};

// The opening asks for everything; the client's answers, in any split,
// give events and only the replies a change of state needs.
const std::vector<TelnetCase> TelnetCases{
    {"plain text", {"4869"}, "d48 d69", ""},
    {"CR NUL, CR LF, bare CR and bare LF are each one Enter", {"610d00 620d0a 630d 640a"},
     "d61 E d62 E d63 E d64 E", ""},
    {"CR then LF split across reads is one Enter", {"0d", "0a"}, "E", ""},
    {"two bare CRs are two Enters", {"0d0d"}, "E E", ""},
    {"LF LF is two Enters", {"0a0a"}, "E E", ""},
    {"BS and DEL and IAC EC are backspace", {"08 7f fff7"}, "B B B", ""},
    {"IAC IAC is the byte 255", {"ffff41"}, "dff d41", ""},
    {"IAC split from its command", {"ff", "ff"}, "dff", ""},
    {"agreement to what was asked is not answered",
     {"fffb03 fffb00 fffb18 fffb1f fffd01 fffd03 fffd00"}, "", "fffa1801fff0"},
    {"a terminal type split across reads", {"fffa18", "00585445", "524dff", "f0"}, "T:XTERM", ""},
    {"a window size, with IAC IAC inside", {"fffa1f 00ff ff00 18ff f0"}, "W255x24", ""},
    {"a subnegotiation too long is dropped whole",
     {"fffa1800 41414141414141414141414141414141414141414141414141414141414141414141414141414141"
      "4141414141414141414141414141414141414141414141414141 fff0 42"},
     "d42", ""},
    {"IAC and a stray byte inside a subnegotiation drop it", {"fffa1f0050 ff41 0018fff0 43"}, "d18 d43", ""},
    {"an unknown option is refused once per request", {"fffb27 fffd27"}, "", "fffe27 fffc27"},
    {"CHARSET refused by the client changes nothing", {"fffc2a"}, "", ""},
    {"refusal of what was asked is not answered", {"fffc18 fffe01"}, "", ""},
    {"a request for a state already held is not answered", {"fffb03 fffb03 fffd01 fffd01"}, "", ""},
    {"turning off an agreed option is acknowledged once", {"fffb00 fffc00 fffc00"}, "", "fffe00"},
    {"unknown commands and GA are ignored", {"fff1 fff9 fff6 41"}, "d41", ""},
    {"a window size of the wrong length is ignored", {"fffa1f0050fff0"}, "", ""},
};

TEST(TelnetParser, ReadsWhatClientsSend)
{
    for (const TelnetCase& c : TelnetCases) {
        TelnetParser parser;
        (void)parser.Opening();
        Recorder events;
        std::string reply;
        for (const char* read : c.Reads) {
            parser.Feed(Bytes(read), events, reply);
        }
        EXPECT_EQ(events.Events, c.Events) << c.Name;
        EXPECT_EQ(reply, Bytes(c.Reply)) << c.Name;
    }
}

TEST(TelnetParser, OpensAskingForEchoGoAheadBinaryTypeAndSize)
{
    TelnetParser parser;
    EXPECT_EQ(parser.Opening(), Bytes("fffb01 fffb03 fffb00 fffd03 fffd00 fffd18 fffd1f"));
    Recorder events;
    std::string reply;
    parser.Feed(Bytes("fffd01 fffb00 fffd00"), events, reply);
    EXPECT_TRUE(parser.Local(telnet::Echo));
    EXPECT_TRUE(parser.Remote(telnet::Binary));
    EXPECT_TRUE(parser.Local(telnet::Binary));
    EXPECT_FALSE(parser.Remote(telnet::WindowSize));
    EXPECT_TRUE(parser.Asking(telnet::WindowSize));
    parser.Feed(Bytes("fffc1f"), events, reply);
    EXPECT_FALSE(parser.Asking(telnet::WindowSize));
}

// Nothing the client sends makes the board answer without end: a client
// that answers every reply as a request would loop.
TEST(TelnetParser, RepliesToRepliesEndAtOnce)
{
    TelnetParser board;
    std::string toClient = board.Opening();
    TelnetParser client;  // a peer that only answers
    Recorder ignored;
    std::string fromClient;
    std::size_t rounds = 0;
    while ((!toClient.empty() || !fromClient.empty()) && rounds < 10) {
        std::string next;
        client.Feed(toClient, ignored, fromClient);
        toClient.clear();
        board.Feed(fromClient, ignored, next);
        fromClient.clear();
        toClient = next;
        ++rounds;
    }
    EXPECT_LT(rounds, 4U);
}

struct EditCase {
    const char* Name;
    Charset Set;
    const char* Typed;  // hex; 08 is a backspace, 0d Enter
    const char* Line;   // hex
    const char* Echo;   // hex
};

const std::vector<EditCase> EditCases{
    {"ASCII and a backspace", Charset::Utf8, "41 42 08 43", "4143", "41 42 082008 43"},
    {"UTF-8: a wide character is erased whole, two columns", Charset::Utf8, "41 e697a5 08", "41",
     "41 e697a5 080820200808"},
    {"UTF-8: a narrow accented letter takes one column", Charset::Utf8, "c3a9 08", "", "c3a9 082008"},
    {"UTF-8: an overlong form and a stray continuation ring the bell", Charset::Utf8, "c0af 80 41", "41",
     "07 07 07 41"},
    {"UTF-8: a C1 control is refused", Charset::Utf8, "c29b", "", "07"},
    {"UTF-8: an unfinished character is dropped by a backspace", Charset::Utf8, "41 e697 08", "", "41 082008"},
    {"CP932: 0x5C as a trail byte stays with its lead", Charset::Cp932, "955c 08 41", "41",
     "955c 080820200808 41"},
    {"CP932: a half-width katakana is one column", Charset::Cp932, "b1 08", "", "b1 082008"},
    {"CP932: a trail that looks like a lead erases its own character", Charset::Cp932, "41 8a8a 08", "41",
     "41 8a8a 080820200808"},
    {"CP932: bytes that start no character ring the bell", Charset::Cp932, "80 a0 fd", "", "07 07 07"},
    {"CP932: a bad trail byte drops the character", Charset::Cp932, "8120 41", "41", "07 41"},
    {"a control character is refused", Charset::Cp932, "1b 09", "", "07 07"},
    {"erasing an empty line sends nothing", Charset::Utf8, "08 08", "", ""},
};

TEST(LineEditor, EditsWholeCharacters)
{
    for (const EditCase& c : EditCases) {
        LineEditor editor(c.Set);
        std::string echo;
        for (const char byte : Bytes(c.Typed)) {
            echo += byte == '\b' ? editor.Erase() : editor.Type(static_cast<unsigned char>(byte));
        }
        EXPECT_EQ(editor.Line(), Bytes(c.Line)) << c.Name;
        EXPECT_EQ(echo, Bytes(c.Echo)) << c.Name;
    }
}

TEST(LineEditor, BoundsTheLineInCodePage932Bytes)
{
    for (const Charset set : {Charset::Utf8, Charset::Cp932}) {
        LineEditor editor(set, 4);
        const std::string wide = set == Charset::Utf8 ? Bytes("e697a5") : Bytes("93fa");
        std::string echo;
        for (int k = 0; k < 3; ++k) {
            for (const char byte : wide) {
                echo += editor.Type(static_cast<unsigned char>(byte));
            }
        }
        EXPECT_EQ(editor.Line(), wide + wide);
        EXPECT_EQ(echo, wide + wide + "\a");
        std::string line;
        EXPECT_EQ(editor.Enter(line), "\r\n");
        EXPECT_EQ(line, wide + wide);
        EXPECT_EQ(editor.Line(), "");
    }
}

TEST(LineEditor, RedrawsTheLineBelowWhatArrived)
{
    LineEditor editor(Charset::Utf8);
    for (const char byte : std::string("hel")) {
        (void)editor.Type(static_cast<unsigned char>(byte));
    }
    EXPECT_EQ(editor.Above("[Taro] hi\r\n", "chat> "), "\r\x1b[K[Taro] hi\r\nchat> hel");
}

struct ProbeCase {
    const char* Name;
    const char* Bytes;
    std::optional<Charset> Told;
};

const std::vector<ProbeCase> ProbeCases{
    {"column 1: UTF-8", "1b5b31323b3152", Charset::Utf8},
    {"column 3: code page 932", "1b5b313b3352", Charset::Cp932},
    {"typed bytes before the answer are skipped", "41 42 1b5b353b3152", Charset::Utf8},
    {"another escape sequence tells nothing", "1b5b41 1b5b313b", std::nullopt},
    {"an endless column stays bounded", "1b5b313b 39393939393939393939393939393939393952", Charset::Cp932},
};

TEST(Charset, ProbeAnswerTellsTheCharset)
{
    for (const ProbeCase& c : ProbeCases) {
        ProbeReader reader;
        std::optional<Charset> told;
        for (const char byte : Bytes(c.Bytes)) {
            const std::optional<Charset> now = reader.Feed(static_cast<unsigned char>(byte));
            told = now.has_value() ? now : told;
        }
        EXPECT_EQ(told, c.Told) << c.Name;
    }
}

TEST(Charset, NamesAndTerminalTypes)
{
    EXPECT_EQ(ParseCharset("UTF-8"), Charset::Utf8);
    EXPECT_EQ(ParseCharset("Shift_JIS"), Charset::Cp932);
    EXPECT_EQ(ParseCharset("cp932"), Charset::Cp932);
    EXPECT_EQ(ParseCharset("latin1"), std::nullopt);
    EXPECT_EQ(CharsetFromTerminalType("KTERM-SJIS"), Charset::Cp932);
    EXPECT_EQ(CharsetFromTerminalType("xterm-utf8"), Charset::Utf8);
    EXPECT_EQ(CharsetFromTerminalType("XTERM"), std::nullopt);
}

TEST(LiveBoard, ChannelsAreTheLowestFreeAndTheBackgroundKeepsItsOwn)
{
    LiveBoard board({{1, "T0001", "Taro", "Chat", true}, {100, "Z0100", "Hyaku", "Chat", true}});
    EXPECT_EQ(board.Reserve(), 0);
    EXPECT_EQ(board.Reserve(), 2);
    board.Release(0);
    board.Release(1);  // the background's: stays
    EXPECT_EQ(board.Reserve(), 0);
    EXPECT_EQ(board.IsOnline(1), 1);
    EXPECT_EQ(board.IsOnline(2), 0);  // held, not logged in
    for (std::int32_t expected = 3; expected <= LiveBoard::LastChannel; ++expected) {
        EXPECT_EQ(board.Reserve(), expected);
    }
    EXPECT_EQ(board.Reserve(), std::nullopt);  // channel 100 is never a connection's
}

TEST(LiveBoard, HandlesAreBoundedAndUnique)
{
    LiveBoard board({{5, "T0005", "Taro", "Chat", true}});
    const std::int32_t channel = board.Reserve().value();
    const std::vector<std::pair<std::string, const char*>> refused{
        {"", "a handle cannot be empty"},
        {"Taro", "that handle is already online (CH:5)"},
        {std::string(16, 'a'), "a handle is at most 15 bytes in Shift_JIS; this one is 16"},
        {Bytes("82a0") + std::string(14, 'a'), "a handle is at most 15 bytes in Shift_JIS; this one is 16"},
        {" x", "a handle cannot start or end with a space"},
    };
    for (const auto& [handle, problem] : refused) {
        const Result<std::string> login = board.Login(channel, handle);
        ASSERT_FALSE(login.Ok()) << handle;
        EXPECT_EQ(login.Problem(), problem);
    }
    const Result<std::string> login = board.Login(channel, std::string(15, 'a'));
    ASSERT_TRUE(login.Ok());
    EXPECT_EQ(login.Value(), "U0001");
    EXPECT_EQ(board.At(channel)->Activity, "Menu");
    board.SetActivity(channel, ChatActivity);
    EXPECT_EQ(board.At(channel)->Activity, "Chat");
    EXPECT_EQ(board.Online().size(), 2U);
    board.Release(channel);
    EXPECT_EQ(board.At(channel), nullptr);
}

TEST(PlugInQueue, OneInsideTheOthersInOrder)
{
    PlugInQueue queue;
    EXPECT_EQ(queue.Want(3), std::nullopt);
    EXPECT_EQ(queue.Want(7), 3);
    EXPECT_EQ(queue.Want(9), 3);
    EXPECT_EQ(queue.Want(4), 3);
    queue.Drop(9);
    EXPECT_EQ(queue.Finish(), 7);
    EXPECT_EQ(queue.Inside(), 7);
    EXPECT_EQ(queue.Clear(), (std::vector<std::int32_t>{7, 4}));
    EXPECT_EQ(queue.Finish(), std::nullopt);
}

}  // namespace
}  // namespace simhost::serve
