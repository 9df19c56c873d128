#include <cstring>
#include <string>
#include <string_view>

#include "dll_fixture.h"
#include "fake_host.h"

namespace quobrell::testing {
namespace {

using DllFixedTexts = DllTest;

TEST_F(DllFixedTexts, InstallInformationWritesItsBytesAndNoOthers)
{
    // More room than the record has: the host may keep fields after it.
    unsigned char buffer[300];
    std::memset(buffer, 0xFF, sizeof buffer);
    Dll().InstallInformation(buffer);

    unsigned char expected[300];
    std::memset(expected, 0xFF, sizeof expected);
    expected[0] = 2;  // "TC"
    expected[1] = 'T';
    expected[2] = 'C';
    for (std::size_t count = 17; count < 204; count += 17) {
        expected[count] = 0;  // the other eleven strings, empty
    }
    std::string wrong;
    std::size_t wrongCount = 0;
    for (std::size_t k = 0; k < sizeof buffer; ++k) {
        if (buffer[k] != expected[k] && ++wrongCount <= 8) {
            wrong += "byte " + std::to_string(k) + " is " + std::to_string(buffer[k]) + ", expected " +
                     std::to_string(expected[k]) + "\n";
        }
    }
    if (wrongCount > 8) {
        wrong += "and " + std::to_string(wrongCount - 8) + " more\n";
    }
    EXPECT_EQ(wrong, "");
}

TEST_F(DllFixedTexts, NameAndInformationAreFixedTextsOfTheLibrary)
{
    // 【 名  称 】Quobrell Ver 1.00
    // 【 機  能 】チャットに参加している方全員に電報を送ります
    // 【 操  作 】メッセージを入力すると、チャット中の全員に届きます
    const std::string information =
        Hex("8179 20 96bc 20 20 8fcc 20 817a") + "Quobrell Ver 1.00\r\n" +
        Hex("8179 20 8b40 20 20 945c 20 817a 8360 8383 8362 8367 82c9 8e51 89c1 82b5 82c4 82a2 82e9"
            "95fb 9153 88f5 82c9 9364 95f1 82f0 9197 82e8 82dc 82b7") +
        "\r\n" +
        Hex("8179 20 9180 20 20 8dec 20 817a 8381 8362 835a 815b 8357 82f0 93fc 97cd 82b7 82e9 82c6"
            "8141 8360 8383 8362 8367 9286 82cc 9153 88f5 82c9 93cd 82ab 82dc 82b7");
    ASSERT_EQ(information.size(), 151U);

    const struct {
        const char* name;
        const char* (QuobrellDll::*get)();
        std::string text;
    } texts[] = {
        {"Name", &QuobrellDll::Name, "Quobrell"},
        {"Information", &QuobrellDll::Information, information},
    };
    for (const auto& t : texts) {
        const char* first = (Dll().*t.get)();
        // Read no further than the image: the text must live as long as the library.
        ASSERT_TRUE(Dll().Contains(first, t.text.size() + 1)) << t.name << " points outside the library";
        EXPECT_EQ(Quote(std::string_view(first, t.text.size() + 1)), Quote(t.text + '\0')) << t.name;
        EXPECT_EQ((Dll().*t.get)(), first) << t.name << " moved";
    }
}

}  // namespace
}  // namespace quobrell::testing
