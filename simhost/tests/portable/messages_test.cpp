#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "simhost/check/report/summary.h"
#include "simhost/check/words/report_text.h"
#include "simhost/messages.h"

namespace simhost::testing {
namespace {

std::set<char> Placeholders(std::string_view text)
{
    std::set<char> found;
    for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
        if (at + 1 < text.size()) {
            found.insert(text[at + 1]);
        }
    }
    return found;
}

bool HoldsJapanese(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

TEST(Messages, EveryKeyHasBothLanguagesWithTheSamePlaceholdersWithin80Columns)
{
    for (const Message& message : Messages()) {
        const auto key = static_cast<int>(message.Key);
        EXPECT_FALSE(message.English.empty()) << key;
        EXPECT_TRUE(HoldsJapanese(message.Japanese)) << key << " " << message.English;
        EXPECT_FALSE(HoldsJapanese(message.English)) << key << " " << message.English;
        EXPECT_EQ(Placeholders(message.Japanese), Placeholders(message.English)) << message.English;
        if (!message.EnglishMany.empty()) {
            EXPECT_EQ(Placeholders(message.EnglishMany), Placeholders(message.English)) << message.English;
        }
        for (const std::string_view text : {message.English, message.Japanese, message.EnglishMany}) {
            EXPECT_LE(check::Columns(text), 80U) << text;
        }
    }
}

// The run's header lines up its values in either language.
TEST(Messages, TheHeadersLabelsTakeThirteenColumnsInEitherLanguage)
{
    for (const Text label : {Text::PlugInLabel, Text::BoardLabel, Text::NameLabel, Text::InformationLabel,
                             Text::InstallLabel}) {
        for (const Language language : {Language::English, Language::Japanese}) {
            EXPECT_EQ(check::Columns(SayIn(language, label)), 13U) << SayIn(language, label);
        }
    }
}

TEST(Messages, SaidInTheLanguageSetWithTheArgumentsInTheirPlaces)
{
    SetLanguage(Language::Japanese);
    EXPECT_EQ(Say(Text::ScreenOf, {"CH:7 Taro (T0001)"}), "CH:7 Taro (T0001) の画面:");
    EXPECT_EQ(Say(Text::LastBroke, {"1", "検査 53 件", "conv.x", "、原因 1 件"}), "検査 53 件中 1 件が違反（conv.x）、原因 1 件");
    EXPECT_EQ(SayCount(Text::CountUsers, 1), "利用者 1 人");
    SetLanguage(Language::English);
    EXPECT_EQ(SayCount(Text::CountUsers, 1), "1 user");
    EXPECT_EQ(SayCount(Text::CountUsers, 2), "2 users");
    EXPECT_EQ(Say(Text::TelegramLine, {"CH:1", "Hanako", "Taro", "「hi」"}), "  CH:1 Hanako received from Taro: 「hi」");
    EXPECT_EQ(LanguageNamed("ja"), Language::Japanese);
    EXPECT_EQ(LanguageNamed("en"), Language::English);
    EXPECT_EQ(LanguageNamed("jp"), std::nullopt);
}

// The prompt's refusal names any character and still fits 80 columns, in
// either language.
TEST(Messages, TheRefusalAtThePromptFits80Columns)
{
    struct Case {
        Text Problem;
        const char* Character;
    };
    for (const Language language : {Language::English, Language::Japanese}) {
        for (const Case& c : {Case{Text::HoldsNotCp932, "\xF0\xA0\x80\x8B (U+2000B)"},
                              Case{Text::HoldsNotCp932, "\xE3\x80\x9C (U+301C)"},
                              Case{Text::HoldsControl, "U+000D (CR, carriage return)"},
                              Case{Text::IsShiftJisTyped, ""}}) {
            const std::string line = SayIn(language, Text::NotSentRetry, {SayIn(language, c.Problem, {c.Character})});
            EXPECT_LE(check::Columns(line), 80U) << line;
        }
    }
}

TEST(Messages, TheCheckersLastLineInJapaneseAndItsRecordInEnglish)
{
    check::Tally tally;
    tally.Total = 53;
    tally.Broke = 1;
    tally.BrokeNames = {"conv.call_removes_4_bytes"};
    tally.Warnings = 1;
    tally.Notes = 2;
    EXPECT_EQ(check::LastLine("Hello.dll", tally, 2080, Language::Japanese),
              "Hello.dll: 検査 53 件中 1 件が違反（conv.call_removes_4_bytes）。警告 1 件、注記 2 件（2.1 秒）");
    EXPECT_EQ(check::LastLine("Hello.dll", tally, 2080),
              "Hello.dll: 1 of 53 checks broke (conv.call_removes_4_bytes); 1 warning, 2 notes (2.1 s)");
    check::Tally held;
    held.Total = 53;
    EXPECT_EQ(check::LastLine("Q.dll", held, 900, Language::Japanese), "Q.dll: 検査 53 件すべて合格（0.9 秒）");
    held.Skipped = 1;
    held.NotChosen = 3;
    EXPECT_EQ(check::LastLine("Q.dll", held, 900, Language::Japanese),
              "Q.dll: 検査 53 件、違反なし。省略 1 件、対象外 3 件（0.9 秒）");
}

}  // namespace
}  // namespace simhost::testing
