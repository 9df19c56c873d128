#include "telegram/cp932_text.h"

#include <string>

#include <gtest/gtest.h>

#include "fake_host.h"
#include "boundary/texts.h"
#include "telegram/texts.h"

#ifndef _WIN32
#include <iconv.h>
#endif

namespace quobrell::testing {
namespace {

std::string Repeat(std::string_view unit, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += unit;
    }
    return out;
}

TEST(CutLength, KeepsTheLongestWholeCharacterPrefix)
{
    const std::string a = Hex("82 a0");  // あ
    const struct {
        const char* name;
        std::string text;
        std::size_t limit;
        std::size_t kept;
    } cases[] = {
        {"empty", "", 100, 0},
        {"ascii that fits", std::string(100, 'x'), 100, 100},
        {"ascii one over", std::string(101, 'x'), 100, 100},
        {"ascii far over", std::string(300, 'x'), 254, 254},
        {"limit splits a character", "A" + Repeat(a, 60), 100, 99},
        {"double-byte text that fits exactly", Repeat(a, 50), 100, 100},
        {"double-byte text one character over", Repeat(a, 51), 100, 100},
        {"half-width katakana are single bytes", Repeat(Hex("b1"), 101), 100, 100},
        // A trail byte that is also a lead byte must not shift the boundary.
        {"trail bytes that look like lead bytes", Repeat(Hex("81 81"), 50) + "A", 100, 100},
        {"backslash as a trail byte", Repeat(Hex("94 5c"), 51), 101, 100},
        {"lead bytes from the upper range", "A" + Repeat(Hex("ea a4") /* 熙 */, 50), 100, 99},
        {"a lone lead byte at the end of a fitting text stays", "abc" + Hex("82"), 4, 4},
        {"a line splits a character", std::string(253, 'A') + a, 254, 253},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CutLength(c.text, c.limit), c.kept) << c.name;
    }
}

TEST(CText, AppendsUpToItsCapacityAndStaysTerminated)
{
    TCText<6> text("ab");
    text.Append(Hex("82 a0 82 a0"));  // fits: 6 bytes
    text.Append("z");                 // no room left
    EXPECT_EQ(text.View(), "ab" + Hex("82 a0 82 a0"));
    EXPECT_EQ(text.CStr()[6], '\0');

    TCText<5> split("ab");
    split.Append(Hex("82 a0 82 a0"));
    EXPECT_EQ(split.View(), "ab" + Hex("82 a0"));
    EXPECT_STREQ(split.CStr(), ("ab" + Hex("82 a0")).c_str());
}

// The fixed texts are checked byte for byte in the command's traces; here
// they are checked against the Japanese they stand for, by another encoder.
#ifndef _WIN32
std::string ToCodePage932(const char* utf8)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string in = utf8;
    std::string out(in.size() * 2, '\0');
    char* inp = in.data();
    char* outp = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    EXPECT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<std::size_t>(-1));
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

TEST(FixedTexts, AreTheCodePage932FormOfTheirJapanese)
{
    const struct {
        const char* bytes;
        const char* japanese;
    } cases[] = {
        {texts::Greeting, "\r\nチャットに参加している方に電報を送ります。"},
        {texts::Prompt, "メッセージは？>"},
        {texts::SentSuffix, ")さんに電報を送信しました。"},
        {texts::PlugInName, "Quobrell"},
        {texts::InformationText,
         "【 名  称 】Quobrell Ver 1.00\r\n"
         "【 機  能 】チャットに参加している方全員に電報を送ります\r\n"
         "【 操  作 】メッセージを入力すると、チャット中の全員に届きます"},
        {texts::StrayFreeText, "内部エラー / Createされていないにも関わらずZelvaneからFreeされた"},
        {texts::StrayFreeCaption, "Error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Quote(c.bytes), Quote(ToCodePage932(c.japanese))) << c.japanese;
    }
}
#endif

}  // namespace
}  // namespace quobrell::testing
