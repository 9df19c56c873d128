// The messages of a check's process: whatever their text holds, a message
// decodes to itself, and nothing but a whole line with the run's mark
// decodes at all.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "simhost/check/harness/protocol.h"

namespace simhost::check {
namespace {

constexpr std::string_view Mark = "0123456789abcdef";

std::string Line(Message kind, std::string_view text)
{
    std::array<char, MessageRoom> line{};
    return {line.data(), EncodeMessage(Mark, kind, text, line)};
}

TEST(SimhostCheckProtocol, EveryTextIsOneLineThatDecodesToItself)
{
    const std::string_view texts[] = {
        "",
        "plain words",
        "a line end\n@0123456789abcdef RESULT PASS\n",  // a forged message inside
        "\r\x1b[2K\x7f\t",
        "back\\slash and \\x41 as written",
        "\xe6\x97\xa5\xe6\x9c\xac",  // UTF-8 passes as it is
        std::string_view("a NUL\0inside", 12),
    };
    for (const std::string_view text : texts) {
        const std::string line = Line(Message::Box, text);
        ASSERT_EQ(line.find('\n'), line.size() - 1) << text;
        const std::optional<Decoded> decoded = DecodeMessage(Mark, std::string_view(line).substr(0, line.size() - 1));
        ASSERT_TRUE(decoded.has_value()) << line;
        EXPECT_EQ(decoded->Kind, Message::Box);
        EXPECT_EQ(decoded->Text, text);
    }
}

TEST(SimhostCheckProtocol, OnlyTheRunsMarkAndAKnownWordDecode)
{
    const std::string_view lines[] = {
        "@check RESULT PASS",                 // the mark of another run
        "@0123456789abcdeg RESULT PASS",
        "0123456789abcdef RESULT PASS",
        "x@0123456789abcdef RESULT PASS",     // not at the line's start
        "@0123456789abcdef VERDICT PASS",     // no such word
        "@0123456789abcdefRESULT PASS",
        "@0123456789abcdef RESULT PASS\\x4",  // an escape cut short
        "@0123456789abcdef RESULT PASS\\q41",
        "@0123456789abcdef RESULT PA\rSS",    // a raw control byte
    };
    for (const std::string_view line : lines) {
        EXPECT_FALSE(DecodeMessage(Mark, line).has_value()) << line;
    }
    const std::optional<Decoded> result = DecodeMessage(Mark, "@0123456789abcdef RESULT FAIL it \\x0aended");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->Kind, Message::Result);
    EXPECT_EQ(result->Text, "FAIL it \nended");
}

TEST(SimhostCheckProtocol, ALongTextIsCutToTheRoomOfOneLine)
{
    const std::string text(3 * MessageRoom, '\n');
    const std::string line = Line(Message::Box, text);
    EXPECT_LE(line.size(), MessageRoom);
    EXPECT_EQ(line.substr(line.size() - 4), "...\n");
    const std::optional<Decoded> decoded = DecodeMessage(Mark, std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->Text.substr(decoded->Text.size() - 3), "...");
    EXPECT_EQ(decoded->Text.find_first_not_of('\n'), decoded->Text.size() - 3);
}

TEST(SimhostCheckProtocol, MarksDifferByTheirSeedAndTheAgreedStatusIsNoCommonOne)
{
    const std::string first = MakeMark(1);
    EXPECT_EQ(first.size(), 16U);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first, MakeMark(2));
    for (const std::string& mark : {first, MakeMark(2), std::string(Mark)}) {
        const std::uint32_t status = AgreedExitStatus(mark);
        EXPECT_GE(status, 0x10000000U) << mark;  // above what programs exit with
        EXPECT_LT(status, 0x20000000U) << mark;  // below the exception codes
    }
    EXPECT_NE(AgreedExitStatus(first), AgreedExitStatus(MakeMark(2)));
}

}  // namespace
}  // namespace simhost::check
