#include <gtest/gtest.h>

#include "bytes.h"
#include "simhost/cp932.h"
#include "simhost/trace.h"

namespace simhost::testing {
namespace {

struct Written {
    const char* Utf8;
    const char* Cp932;  // hex
};

// Characters that code page 932 holds, each as a Japanese Windows writes it.
constexpr Written Held[] = {
    {"Taro 7", "54 61 72 6f 20 37"},
    {"こんにちは", "82b1 82f1 82c9 82bf 82cd"},
    {"能表", "945c 955c"},                    // trail byte 0x5C, a backslash on its own
    {"\\~", "5c 7e"},                         // ASCII stays ASCII
    {"ｶﾀｶﾅ", "b6 c0 b6 c5"},                  // half-width katakana, one byte each
    {"①Ⅰ㈱", "8740 8754 878a"},              // NEC special characters
    {"髙﨑", "fbfc fab1"},                    // IBM extensions
    {"～－＼￢", "8160 817c 815f 81ca"},       // the full-width forms Windows maps
    {"∥―￠￡", "8161 815c 8191 8192"},         // and the rest a refusal names in their place
};

TEST(SimhostCp932, WritesEachCharacterAsWindowsDoes)
{
    for (const Written& c : Held) {
        const Result<std::string> bytes = ToCp932(c.Utf8);
        ASSERT_TRUE(bytes.Ok()) << c.Utf8 << ": " << bytes.Problem();
        EXPECT_EQ(HexBytes(bytes.Value()), HexBytes(Bytes(c.Cp932))) << c.Utf8;
    }
}

TEST(SimhostCp932, ShowsWhatItWritesAsTheSameText)
{
    for (const Written& c : Held) {
        EXPECT_EQ(Cp932ToUtf8(Bytes(c.Cp932)), c.Utf8) << c.Cp932;
    }
}

TEST(SimhostCp932, RefusesACharacterItCannotHoldByName)
{
    struct Refused {
        std::string Utf8;
        const char* Problem;
    };
    // Windows would write the first ones as look-alikes (¥ as a backslash,
    // é as e) and the rest as "?"; either way the plug-in would get
    // something other than what was typed.
    const Refused cases[] = {
        {"¥100", "holds ¥ (U+00A5), not in code page 932"},
        {"café", "holds é (U+00E9), not in code page 932"},
        // The look-alikes other tables give: code page 932's own is named.
        {"あ〜い", "holds 〜 (U+301C), not code page 932's ～ (U+FF5E)"},
        {"−1", "holds − (U+2212), not code page 932's － (U+FF0D)"},
        {"a‖b", "holds ‖ (U+2016), not code page 932's ∥ (U+2225)"},
        {"a—b", "holds — (U+2014), not code page 932's ― (U+2015)"},
        {"£5", "holds £ (U+00A3), not code page 932's ￡ (U+FFE1)"},
        {"한", "holds 한 (U+D55C), not in code page 932"},
        {"hi 😀", "holds 😀 (U+1F600), not in code page 932"},
        {"\xEF\xA3\xB0", "holds \xEF\xA3\xB0 (U+F8F0), not in code page 932"},
        {std::string("a\0b", 3), "holds a NUL character, which would end the text"},
        // They would move the cursor or start an escape sequence on screen.
        {"a\nb", "holds U+000A (LF, line feed), a control code"},
        {"\x1b[2J", "holds U+001B (ESC, escape), a control code"},
        {"a\tb", "holds U+0009 (HT, tab), a control code"},
        {"\x7f", "holds U+007F (DEL, delete), a control code"},
        {"\xc2\x9b" "2J", "holds U+009B, a control code"},
    };
    for (const Refused& c : cases) {
        const Result<std::string> bytes = ToCp932(c.Utf8);
        ASSERT_FALSE(bytes.Ok()) << c.Utf8 << " gave " << HexBytes(bytes.Value());
        EXPECT_EQ(bytes.Problem(), c.Problem);
    }
}

TEST(SimhostCp932, RefusesBytesThatAreNotUtf8)
{
    const char* const cases[] = {
        "\xFF",          // never in UTF-8
        "ok\xE3\x81",    // a character cut short
        "\xC0\xAF",      // an overlong "/"
        "\xED\xA0\x80",  // half of a surrogate pair
        "\x82\xA0",      // code page 932 bytes, not UTF-8
    };
    for (const char* text : cases) {
        const Result<std::string> bytes = ToCp932(text);
        ASSERT_FALSE(bytes.Ok()) << HexBytes(text);
        EXPECT_EQ(bytes.Problem(), "is not valid UTF-8") << HexBytes(text);
    }
}

TEST(SimhostCp932, ShowsBrokenBytesAsReplacementCharacters)
{
    struct Shown {
        const char* Cp932;
        const char* Utf8;
    };
    const Shown cases[] = {
        {"41 82", "A\xEF\xBF\xBD"},            // a lead byte cut off at the end
        {"82 28 41", "\xEF\xBF\xBD(A"},        // a lead byte before a byte that cannot trail
        {"85 40 41", "\xEF\xBF\xBD" "A"},      // a pair that is no character: one mark
        {"a0 fd", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // single bytes that are no character
        {"94 5c 5c", "能\\"},                  // 0x5C after a lead byte trails it
    };
    for (const Shown& c : cases) {
        EXPECT_EQ(Cp932ToUtf8(Bytes(c.Cp932)), c.Utf8) << c.Cp932;
    }
}

// A path as LoadLibraryA takes it, in whatever the system's ANSI code page
// is: a Japanese Windows, a Western one, and one set to UTF-8.
TEST(SimhostCp932, WritesAPathInTheSystemsCodePageOrRefusesIt)
{
    struct Path {
        const wchar_t* Utf16;
        unsigned CodePage;
        const char* Bytes;  // hex; null where the code page cannot hold it
    };
    const Path cases[] = {
        {L"C:\\データ\\Q.dll", 932, "43 3a 5c 83 66 81 5b 83 5e 5c 51 2e 64 6c 6c"},
        {L"C:\\データ\\Q.dll", 1252, nullptr},
        {L"C:\\データ\\Q.dll", 65001, "43 3a 5c e3 83 87 e3 83 bc e3 82 bf 5c 51 2e 64 6c 6c"},
        {L"C:\\café\\Q.dll", 1252, "43 3a 5c 63 61 66 e9 5c 51 2e 64 6c 6c"},
        {L"C:\\café\\Q.dll", 932, nullptr},         // no é, and no e in its place
        {L"C:\\café\\Q.dll", 65001, "43 3a 5c 63 61 66 c3 a9 5c 51 2e 64 6c 6c"},
        {L"\u03b1.dll", 1252, nullptr},                 // α has a look-alike a there
        {L"\U0001F600.dll", 65001, "f0 9f 98 80 2e 64 6c 6c"},
        {L"\xD83D.dll", 65001, nullptr},                // half a surrogate pair
        {L"", 65001, nullptr},
    };
    for (const Path& c : cases) {
        const std::optional<std::string> bytes = ToCodePage(c.Utf16, c.CodePage);
        if (c.Bytes == nullptr) {
            EXPECT_FALSE(bytes.has_value()) << c.CodePage << ": " << HexBytes(bytes.value_or(""));
        } else {
            ASSERT_TRUE(bytes.has_value()) << c.CodePage << ": " << c.Bytes;
            EXPECT_EQ(HexBytes(*bytes), HexBytes(Bytes(c.Bytes))) << c.CodePage;
        }
    }
}

TEST(SimhostCp932, RefusesUtf16WithHalfASurrogatePair)
{
    const std::wstring cases[] = {L"a\xD83D", L"\xDE00" L"a", L"\xDE00\xD83D"};
    for (const std::wstring& text : cases) {
        bool valid = true;
        EXPECT_EQ(Utf16ToUtf8(text, valid), "");
        EXPECT_FALSE(valid);
    }
    bool valid = false;
    EXPECT_EQ(Utf16ToUtf8(L"\xD83D\xDE00", valid), "\xF0\x9F\x98\x80");
    EXPECT_TRUE(valid);
}

}  // namespace
}  // namespace simhost::testing
