#include "messages.h"

#include <array>

namespace simhost {

namespace {

// The words are those of docs/glossary-ja.md. A label of the run's header
// takes 13 columns in either language, so that the values line up.
constexpr std::array Table{
    Message{Text::Title, "Quobrell host simulator", "Quobrell ホスト シミュレータ", {}},
    Message{Text::PlugInLabel, "Plug-in:     ", "プラグイン:  ", {}},
    Message{Text::BoardLabel, "Board:       ", "掲示板:      ", {}},
    Message{Text::BoardBuiltIn, "built-in", "組み込み", {}},
    Message{Text::BoardUsers, "%1, %2", "%1、%2", {}},
    Message{Text::NameLabel, "Name:        ", "名前:        ", {}},
    Message{Text::InformationLabel, "Information: ", "説明:        ", {}},
    Message{Text::InstallLabel, "Install:     ", "導入:        ", {}},
    Message{Text::ScreenOf, "Screen of %1:", "%1 の画面:", {}},
    Message{Text::TelegramsNone, "Telegrams: none", "電報: なし", {}},
    Message{Text::TelegramsHead, "Telegrams:", "電報:", {}},
    Message{Text::TelegramLine, "  %1 %2 received from %3: %4", "  %1 %2 宛て（%3 から）: %4", {}},
    Message{Text::HostSummary, "Host: %1 delivered, %2 scanned, %3 asked.",
            "ホスト: %1を配達、%2を確認、%3を照会。", {}},
    Message{Text::CountTelegrams, "%1 telegram", "電報 %1 通", "%1 telegrams"},
    Message{Text::CountUsers, "%1 user", "利用者 %1 人", "%1 users"},
    Message{Text::CountChannels, "%1 channel", "チャンネル %1 個", "%1 channels"},
    // What a text holds that code page 932 or the screen cannot take: said
    // of "it", of the reply or of --message.
    Message{Text::NotUtf8, "is not valid UTF-8", "正しい UTF-8 でないバイトがあります", {}},
    Message{Text::HoldsNul, "holds a NUL character, which would end the text",
            "NUL 文字があります（そこで文字列が終わります）", {}},
    Message{Text::HoldsControl, "holds %1, a control code", "制御コード %1 があります", {}},
    Message{Text::HoldsNotCp932, "holds %1, not in code page 932", "シフト JIS にない %1 があります", {}},
    Message{Text::HoldsLookAlike, "holds %1, not code page 932's %2",
            "シフト JIS にない %1 があります（シフト JIS では %2）", {}},
    Message{Text::IsShiftJis, "is Shift-JIS (code page 932), not UTF-8",
            "シフト JIS（コードページ 932）のバイトがあります（UTF-8 ではありません）", {}},
    Message{Text::IsShiftJisTyped, "is Shift-JIS, not UTF-8: set the terminal to UTF-8",
            "シフト JIS のバイトがあります: 端末を UTF-8 にしてください", {}},
    Message{Text::NotSentRetry, "(not sent: it %1; try again)", "（送信しません: %1。再入力を）", {}},
    Message{Text::NotSent, "not sent: %1", "送信しません: %1", {}},
    Message{Text::NotSentMessage, "not sent: --message %1", "送信しません: --message に%1", {}},
    Message{Text::TheReply, "the reply %1", "返事に%1", {}},
    Message{Text::AndMoreFaults, "%1 (and %2)", "%1（ほかに %2）", {}},
    Message{Text::CountMoreFaults, "%1 more fault", "%1 件", "%1 more faults"},
    Message{Text::SeeHelp, "%1 (see --help)", "%1（--help を参照）", {}},
    Message{Text::CannotLoad, "cannot load the plug-in \"%1\": %2", "プラグイン \"%1\" を読み込めません: %2", {}},
    Message{Text::CannotCheck, "cannot check the plug-in \"%1\": %2", "プラグイン \"%1\" を検査できません: %2", {}},
    Message{Text::PathNotAnsi, "the plug-in's path \"%1\" cannot be written in this system's code page",
            "プラグインのパス \"%1\" はこのシステムのコードページで書けません", {}},
    Message{Text::ExportsNo, "the plug-in \"%1\" exports no %2", "プラグイン \"%1\" に %2 のエクスポートがありません", {}},
    Message{Text::CheckerStopped, "the checker stopped: %1", "チェッカーが止まりました: %1", {}},
    Message{Text::RunStopped, "the run stopped: %1", "実行が止まりました: %1", {}},
    Message{Text::CreateMadeNone, "Create(%1) made no instance for the user on channel %1",
            "Create(%1) がチャンネル %1 の利用者のインスタンスを作りませんでした", {}},
    Message{Text::CannotReadBoard, "cannot read the board file \"%1\": %2", "掲示板ファイル \"%1\" を読めません: %2",
            {}},
    Message{Text::UnknownOption, "unknown option %1", "%1 というオプションはありません", {}},
    Message{Text::TakesNoValue, "%1 takes no value", "%1 には値を付けません", {}},
    Message{Text::NeedsAValue, "%1 needs a value", "%1 には値が要ります", {}},
    Message{Text::TwoModes, "%1 and %2 choose two modes", "%1 と %2 は一緒に使えません", {}},
    Message{Text::UnexpectedArgument, "unexpected argument %1", "余分な引数 %1 があります", {}},
    Message{Text::GivenTwice, "%1 is given twice", "%1 が 2 回指定されています", {}},
    Message{Text::TakesNoRunOption, "%1 takes no option of a %2", "%1 には %2 のオプションを付けられません", {}},
    Message{Text::GoesWith, "%1 goes with %2", "%1 は %2 と一緒に使います", {}},
    Message{Text::NotAChannel, "--channel %1 is not a channel number %2",
            "--channel %1 はチャンネル番号（%2）ではありません", {}},
    Message{Text::NotSeconds, "--timeout \"%1\" is not a number of seconds 0..%2",
            "--timeout \"%1\" は秒数（0..%2）ではありません", {}},
    Message{Text::NotALanguage, "--lang %1 is not ja or en", "--lang %1 は ja か en で指定します", {}},
    Message{Text::ChannelOnlyReceives, "--channel %1 only receives telegrams: the command runs on %2",
            "--channel %1 は電報を受けるだけです: コマンドは %2 で動きます", {}},
    Message{Text::NobodyOnlineThere, "--channel %1: nobody is online there",
            "--channel %1: そこには誰も接続していません", {}},
    Message{Text::KnownNotOnline, " (%1 is known but not online)", "（%1 は登録済みですが接続していません）", {}},
    Message{Text::NobodyInChat, "nobody on %1 is in the chat; give --channel for one online there (%2)",
            "%1 にチャット中の人がいません。接続中の %2 から --channel で選んでください", {}},
    Message{Text::BoardNoUsers, "the board has no users, so nobody can run the command",
            "掲示板に利用者がいないので、コマンドを実行できる人がいません", {}},
    Message{Text::NobodyOnline, "nobody is online on %1, where the command runs",
            "コマンドが動く %1 に誰も接続していません", {}},
    Message{Text::OnlyReceives, " (%1 only receives)", "（%1 は受信のみ）", {}},
    Message{Text::FileIsFolder, "it is a folder, not a file", "ファイルではなくフォルダです", {}},
    Message{Text::FileNotFound, "there is no such file", "ファイルが見つかりません", {}},
    // The checker's last line; its record in JSON and JUnit stays English.
    Message{Text::CountChecks, "%1 check", "検査 %1 件", "%1 checks"},
    Message{Text::ListFirst, "; ", "。", {}},
    Message{Text::ListNext, ", ", "、", {}},
    Message{Text::LastHeld, "the 1 check held", "検査 1 件合格", {}},
    Message{Text::LastAllHeld, "all %1 checks held", "検査 %1 件すべて合格", {}},
    Message{Text::LastNoneBroke, "none of %1 broke", "%1、違反なし", {}},
    Message{Text::LastBroke, "%1 of %2 broke%4 (%3)", "%2中 %1 件が違反（%3）%4", {}},
    Message{Text::LastMore, " and %1 more", " ほか %1 件", {}},
    Message{Text::LastFaults, ", %1 fault", "、原因 %1 件", ", %1 faults"},
    Message{Text::LastStrictWarn, "%1 of them a WARN, under --strict", "うち WARN %1 件（--strict）",
            "%1 of them WARNs, under --strict"},
    Message{Text::LastWarnings, "%1 warning", "警告 %1 件", "%1 warnings"},
    Message{Text::LastNotes, "%1 note", "注記 %1 件", "%1 notes"},
    Message{Text::LastSkipped, "%1 skipped", "省略 %1 件", {}},
    Message{Text::LastNotRun, "%1 not run", "未実行 %1 件", {}},
    Message{Text::LastNotChosen, "%1 not chosen", "対象外 %1 件", {}},
    Message{Text::LastTook, "%1: %2%3 (%4 s)", "%1: %2%3（%4 秒）", {}},
};

constexpr bool InKeyOrder()
{
    for (std::size_t k = 0; k < Table.size(); ++k) {
        if (static_cast<std::size_t>(Table.at(k).Key) != k) {
            return false;
        }
    }
    return true;
}
static_assert(InKeyOrder(), "the messages are in the order of Text, one each");
static_assert(static_cast<std::size_t>(Text::LastTook) + 1 == Table.size(), "every key has its message");

Language& Current()
{
    static Language language = Language::English;
    return language;
}

std::string Filled(std::string_view text, std::initializer_list<std::string_view> arguments)
{
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char next = at + 1 < text.size() ? text[at + 1] : '\0';
        const auto number = static_cast<std::size_t>(next - '1');
        if (text[at] == '%' && next >= '1' && next <= '9' && number < arguments.size()) {
            out += *(arguments.begin() + number);  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
            ++at;
        } else {
            out += text[at];
        }
    }
    return out;
}

}  // namespace

void SetLanguage(Language language)
{
    Current() = language;
}

Language CurrentLanguage()
{
    return Current();
}

std::optional<Language> LanguageNamed(std::string_view name)
{
    if (name == "ja") {
        return Language::Japanese;
    }
    if (name == "en") {
        return Language::English;
    }
    return std::nullopt;
}

std::span<const Message> Messages()
{
    return Table;
}

std::string SayIn(Language language, Text key, std::initializer_list<std::string_view> arguments)
{
    const Message& message = Table.at(static_cast<std::size_t>(key));
    return Filled(language == Language::Japanese ? message.Japanese : message.English, arguments);
}

std::string Say(Text key, std::initializer_list<std::string_view> arguments)
{
    return SayIn(Current(), key, arguments);
}

std::string SayCountIn(Language language, Text key, std::size_t count)
{
    const Message& message = Table.at(static_cast<std::size_t>(key));
    std::string_view text = language == Language::Japanese ? message.Japanese : message.English;
    if (language == Language::English && count != 1 && !message.EnglishMany.empty()) {
        text = message.EnglishMany;
    }
    const std::string number = std::to_string(count);
    return Filled(text, {number});
}

std::string SayCount(Text key, std::size_t count)
{
    return SayCountIn(Current(), key, count);
}

}  // namespace simhost
