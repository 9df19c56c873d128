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
            "シフト JIS（コードページ 932）のバイトがあります", {}},
    Message{Text::IsShiftJisTyped, "is Shift-JIS, not UTF-8: set the terminal to UTF-8",
            "シフト JIS のバイトです。端末を UTF-8 にしてください", {}},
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
    Message{Text::NotSeconds, "%1 %2 is not a number of seconds %3", "%1 %2 は秒数（%3）ではありません", {}},
    Message{Text::NotCalls, "%1 %2 is not a number of calls %3", "%1 %2 は呼び出しの数（%3）ではありません", {}},
    Message{Text::NotProcesses, "%1 %2 is not a number of processes at once %3",
            "%1 %2 は同時に動かすプロセスの数（%3）ではありません", {}},
    Message{Text::NotAPort, "--serve %1 is not a port %2", "--serve %1 はポート番号（%2）ではありません", {}},
    Message{Text::NotASeed, "--seed %1 is not a number %2", "--seed %1 は数（%2）ではありません", {}},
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
    // A board file's faults; the fields keep the names of its header line.
    Message{Text::BoardFieldNotCp932, "%1 %2 %3", "%1 %2 に%3", {}},
    Message{Text::BoardFieldTooLong, "%1 %2 is %3 bytes in code page 932, at most %4",
            "%1 %2 はシフト JIS で %3 バイトです（%4 バイトまで）", {}},
    Message{Text::BoardChannelOutside, "channel %1 is outside %2", "channel %1 が範囲 %2 の外です", {}},
    Message{Text::BoardChannelNotNumber, "channel %1 is not a number", "channel %1 が数字ではありません", {}},
    Message{Text::BoardTooManyFields, "%1 fields, expected %2: %3", "欄が %1 個あります（%2 個です: %3）", {}},
    Message{Text::BoardMissingField, "missing field: no %1 (expected %2)", "%1 の欄がありません（欄は %2）", {}},
    Message{Text::BoardListedTwice, "channel %1 is listed twice (first on line %2)",
            "channel %1 が 2 回書かれています（最初は %2 行目）", {}},
    Message{Text::BoardByteAt, "%1:%2: byte %3 (column %4) %5", "%1:%2: %4 バイト目の %3 %5", {}},
    Message{Text::BoardNotUtf8Marked, "is not UTF-8, which the file's byte order mark announces",
            "が UTF-8 になっていません（ファイルの BOM は UTF-8 のしるしです）", {}},
    Message{Text::BoardNotCp932Byte, "is no character of code page 932 (Shift-JIS)",
            "はシフト JIS（コードページ 932）の文字になりません", {}},
    Message{Text::BoardNotUtf8Either, ", and the file is not UTF-8 either (line %1, byte %2)",
            "。ファイルは UTF-8 でもありません（%1 行目のバイト %2）", {}},
    // Why the host could not load the plug-in by its path.
    Message{Text::PathEmpty, "its path is empty", "パスが空です", {}},
    Message{Text::PathNoText, "its path is no text", "パスが正しい文字列ではありません", {}},
    Message{Text::FullPathNotFound, "its full path cannot be found: %1", "フル パスがわかりません: %1", {}},
    Message{Text::PathForeign, "its path holds %1, not in this Windows's ANSI code page %2",
            "パスに、この Windows の ANSI コードページ %2 にない %1 があります", {}},
    Message{Text::PathForeignSo, ", so the host's LoadLibraryA could not open it",
            "（ホストの LoadLibraryA では開けません）", {}},
    Message{Text::PathTooLong, "its full path takes %1 bytes, more than the %2 the host's LoadLibraryA takes",
            "フル パスが %1 バイトあり、ホストの LoadLibraryA の %2 バイトを超えます", {}},
    // The host's faults in a run; the checker's rows say them in English.
    Message{Text::NullText, "%1 was given a null text", "%1 に null の文字列が渡されました", {}},
    Message{Text::NullPrompt, "%1 was given a null prompt", "%1 に null のプロンプトが渡されました", {}},
    Message{Text::NullResult, "%1 was given a null result buffer", "%1 に null の結果バッファが渡されました", {}},
    Message{Text::NullSender, "%1 was given a null sender", "%1 に null の送信者が渡されました", {}},
    Message{Text::NullMessage, "%1 was given a null message", "%1 に null のメッセージが渡されました", {}},
    Message{Text::AskedOutsideBoard, "%1 was asked for channel %2, outside the board's %3",
            "%1 に掲示板の範囲 %3 の外のチャンネル %2 が尋ねられました", {}},
    Message{Text::TelegramNotDelivered, "a telegram for %1 was not delivered: nobody is online there",
            "%1 宛ての電報は配達されませんでした: そこには誰も接続していません", {}},
    Message{Text::CalledUnprovided, "the plug-in called %1 (context %2), which this host does not provide",
            "プラグインが、このホストにない %1 を呼びました（コンテキスト %2）", {}},
    Message{Text::CalledAfterFinish, "the plug-in called a host entry after the host had finished",
            "ホストの終了後に、プラグインがホストのエントリを呼びました", {}},
    Message{Text::InstallPast, "InstallInformation wrote past the %1 bytes of the install record",
            "InstallInformation が導入レコードの %1 バイトの先まで書き込みました", {}},
    Message{Text::WrongContext, "%1 was called with context %2, not the %3 given for it on channel %4%5",
            "%1 がコンテキスト %2 で呼ばれました（チャンネル %4 に%5渡したのは %3）", {}},
    Message{Text::ByLatestCreate, " by the latest Create", "最後の Create で", {}},
    Message{Text::CannotWrite, "cannot write the output: %1", "出力を書き込めません: %1", {}},
    // What a file given as the plug-in is, when it is no 32-bit DLL.
    Message{Text::FileEmpty, "the file is empty", "ファイルが空です", {}},
    Message{Text::FileElf, "it is an ELF file (a Linux or Unix program or library), not a Windows DLL",
            "Linux か Unix の ELF ファイルで、Windows の DLL ではありません", {}},
    Message{Text::FileText, "it is a text file, not a Windows DLL", "テキスト ファイルで、Windows の DLL ではありません", {}},
    Message{Text::FileNotPe, "it is not a PE file", "PE ファイルではありません", {}},
    Message{Text::FileDosOnly, "it is not a PE file (an MS-DOS header without a Windows one)",
            "PE ファイルではありません（MS-DOS のヘッダだけで、Windows のヘッダがありません）", {}},
    Message{Text::FileSoNotDll, ", so not a Windows DLL", "。Windows の DLL ではありません", {}},
    Message{Text::FileCutShort, "it is cut short: %1, where a whole DLL has at least %2",
            "途中で切れています: %1 です（DLL 全体なら %2 バイト以上）", {}},
    Message{Text::CountBytes, "%1 byte", "%1 バイト", "%1 bytes"},
    Message{Text::KindDll, "DLL", " DLL です", {}},
    Message{Text::KindProgram, "program, not a DLL", "プログラムで、DLL ではありません", {}},
    Message{Text::File64Bit, "it is a 64-bit Windows %1 (%2)", "64 ビット Windows 用の%1（%2）", {}},
    Message{Text::File64BitSo, "; the host is a 32-bit program and loads only 32-bit x86 DLLs",
            "。ホストは 32 ビットのプログラムで、32 ビット x86 の DLL しか読み込めません", {}},
    Message{Text::FileMachine, "it is a Windows %1 for machine type %2, not for 32-bit x86",
            "マシン タイプ %2 用の Windows の%1（32 ビット x86 用ではありません）", {}},
    Message{Text::FileProgram, "it is a Windows program, not a DLL", "Windows のプログラムで、DLL ではありません", {}},
    // The PE reader's reasons: a part of the file, and what is wrong with it.
    Message{Text::PeLiesOutside, "%1 lies outside the file", "%1がファイルの外にあります", {}},
    Message{Text::PeNameTooLong, "%1 is longer than %2 bytes, far longer than any real name",
            "%1が %2 バイトを超えていて、実際の名前ではありえない長さです", {}},
    Message{Text::PeRunsPast, "%1 runs past the end of its section", "%1がセクションの終わりを越えています", {}},
    Message{Text::PeEmpty, "%1 is empty", "%1が空です", {}},
    Message{Text::PeFunctionList, "the function list of %1", "%1の関数の一覧", {}},
    Message{Text::PeNameOf, "the name of %1", "%1の名前", {}},
    Message{Text::PeNthFunction, "function %1 imported from %2", "%2からインポートする %1 番目の関数", {}},
    Message{Text::PeNthDll, "imported DLL %1", "インポートする %1 番目の DLL ", {}},
    Message{Text::PeNthExport, "export %1", "%1 番目のエクスポート", {}},
    Message{Text::PeImportTable, "its import table", "インポート テーブル", {}},
    Message{Text::PeExportDirectory, "its export directory", "エクスポート ディレクトリ", {}},
    Message{Text::PeExportNames, "its table of export names", "エクスポート名のテーブル", {}},
    Message{Text::PeExportOrdinals, "its table of export ordinals", "エクスポートの序数のテーブル", {}},
    Message{Text::PeTooManyFunctions, "it imports more than %1 functions, far more than any plug-in",
            "%1 個を超える関数をインポートしていて、どのプラグインよりもはるかに多い", {}},
    Message{Text::PeTooManyDlls, "it imports from more than %1 DLLs, far more than any plug-in",
            "%1 個を超える DLL からインポートしていて、どのプラグインよりもはるかに多い", {}},
    Message{Text::PeImportsBroken, ": its import table is broken", "です。インポート テーブルが壊れています", {}},
    Message{Text::PeTooManyExports, "it exports %1 names, more than %2", "%1 個の名前をエクスポートしていて、%2 個を超えます", {}},
    Message{Text::PeExportsBroken, ": its export directory is broken", "。エクスポート ディレクトリが壊れています", {}},
    Message{Text::PeNot32, "its optional header is not that of a 32-bit PE file",
            "オプション ヘッダが 32 ビットの PE ファイルのものではありません", {}},
    // The run's own crash and refusals.
    Message{Text::CrashAt, "exception %1 at %2%3 during %4", "%4 の途中、%2%3 で例外 %1", {}},
    Message{Text::DoingLoading, "loading the plug-in", "プラグインの読み込み", {}},
    Message{Text::NotACharset, "--charset %1 is neither utf-8 nor cp932", "--charset %1 は utf-8 か cp932 で指定します", {}},
    // The board server's console, the sysop's; the checker's words quoted in it stay English.
    Message{Text::ServeNotIpv4, "--listen %1 is not an IPv4 address such as 0.0.0.0", "--listen %1 は 0.0.0.0 のような IPv4 アドレスではありません", {}},
    Message{Text::ServeNoWinsock, "cannot start Winsock 2.2", "Winsock 2.2 を開始できません", {}},
    Message{Text::ServeNoSocket, "cannot open a socket: Winsock error %1", "ソケットを開けません: Winsock エラー %1", {}},
    Message{Text::ServeCannotListen, "cannot listen on %1: Winsock error %2", "%1 で待ち受けできません: Winsock エラー %2", {}},
    Message{Text::ServeLoaderHeld, "the board cannot start: the hung load holds Windows' loader lock",
            "掲示板を開始できません: 読み込みがローダーのロックを握ったまま止まっています", {}},
    Message{Text::ServeNoThread, "cannot start a thread for %1", "%1 のスレッドを開始できません", {}},
    Message{Text::ServePlugIn, "plug-in %1: %2", "プラグイン %1: %2", {}},
    Message{Text::ServeOpenNetwork, "note: listening on %1, open to the network beyond this computer", "注意: %1 で待ち受けます。このコンピュータの外からも接続できます", {}},
    Message{Text::ServeListening, "listening on %1 (Ctrl+C ends the board)", "%1 で待ち受けています（Ctrl+C で掲示板を閉じます）", {}},
    Message{Text::ServeConnect, "connect %1 on CH:%2: terminal %3, window %4, %5", "接続 %1（CH:%2）: 端末 %3、ウィンドウ %4、%5", {}},
    Message{Text::ServeUnknown, "unknown", "不明", {}},
    Message{Text::ServeShiftJis, "Shift_JIS (code page 932)", "シフト JIS（コードページ 932）", {}},
    Message{Text::ServeChose, "CH:%1 chose %2", "CH:%1 が %2 を選びました", {}},
    Message{Text::ServeLoggedIn, "%1 logged in (id %2)", "%1 がログインしました（id %2）", {}},
    Message{Text::ServeRuns, "%1 runs %2", "%1 が %2 を実行します", {}},
    Message{Text::ServeWaits, "%1 waits for %2 (%3 is using it)", "%1 は %2 の順番待ちです（%3 が使用中）", {}},
    Message{Text::ServeTelegram, "telegram %1 -> %2 from %3: %4%5", "電報 %1 -> %2（差出人 %3）: %4%5", {}},
    Message{Text::ServeNotDelivered, " (not delivered: nobody is online there)", "（配達しません: そこには誰も接続していません）", {}},
    Message{Text::ServeBackground, " (a background user)", "（掲示板ファイルの利用者）", {}},
    Message{Text::ServeDisconnected, "%1 disconnected", "%1 が切断しました", {}},
    Message{Text::ServeLeft, "%1 left", "%1 が退出しました", {}},
    Message{Text::ServeDropped, "%1 was dropped: it read nothing of what it was sent", "%1 を切断しました: 送ったものを何も読みません", {}},
    Message{Text::ServeTimedOut, "%1 timed out before logging in", "%1 はログインしないまま時間切れになりました", {}},
    Message{Text::ServeNoAnswerInside, "%1 gave no answer in time", "%1 が時間内に答えません", {}},
    Message{Text::ServeStoppedInside, "%1 was stopped", "%1 を止めました", {}},
    Message{Text::ServeInsideInputLine, "%1 inside InputLine of %2: its Call was left, then Free(%3)",
            "%1（%2 の InputLine の途中）: Call を抜けて Free(%3)", {}},
    Message{Text::ServeTrace, "trace: %1 on CH:%2: %3", "トレース: %1（CH:%2）: %3", {}},
    Message{Text::ServeWarnOnce, "warning: %1 WARN %2 (said once)", "警告: %1 WARN %2（1 回だけ表示）", {}},
    Message{Text::ServeWarn, "warning: %1 WARN %2", "警告: %1 WARN %2", {}},
    Message{Text::ServeFault, "fault: %1", "異常: %1", {}},
    Message{Text::ServeWrongThread, "a plug-in called %1 from a thread that is not its calling thread", "プラグインが、呼び出し用でないスレッドから %1 を呼びました", {}},
    Message{Text::ServeCrashed, "crashed with exception %1%2 at %3 during %4", "%4 の途中、%3 で例外 %1%2 が起きました", {}},
    Message{Text::ServeGone, "%1 (%2) %3; %4", "%1 (%2) %3。%4", {}},
    Message{Text::ServeUnloaded, "it is unloaded", "アンロードしました", {}},
    Message{Text::ServeSetAside, "it is set aside, not unloaded%1", "アンロードせずに外しました%1", {}},
    Message{Text::ServeThreadLeft, ": its thread is left where it hangs until the board closes",
            "。スレッドは掲示板を閉じるまで止まったままです", {}},
    Message{Text::ServeNotReturned, "%1 did not return within %2 s during %3: not unloaded", "%1 が %3 の途中で %2 秒以内に戻りません。アンロードしません", {}},
    Message{Text::ServeClosing, "closing: Ctrl+C", "掲示板を閉じます: Ctrl+C", {}},
    Message{Text::ServeClosed, "closed: every instance freed, every plug-in unloaded%1", "閉じました: インスタンスをすべて解放し、プラグインをアンロードしました%1", {}},
    Message{Text::ServeButHung, ", but %1, whose thread hangs", "（%1 はスレッドが止まっているので除く）", {}},
    Message{Text::ServeRefused, "refused %1: all lines are busy", "%1 を断りました: 回線がすべてふさがっています", {}},
    // What the board's users see: one board, one language, the sysop's.
    Message{Text::ServeBusy, "All lines are busy: try again later.", "回線がすべてふさがっています。あとでかけ直してください。", {}},
    Message{Text::ServeGreeting, "Quobrell host simulator: a board of %1", "Quobrell ホスト シミュレータ: %1の掲示板", {}},
    Message{Text::CountPlugIns, "%1 plug-in", "プラグイン %1 個", "%1 plug-ins"},
    Message{Text::ServeCharset, "Charset: %1. Sample: %2", "文字コード: %1。見本: %2", {}},
    Message{Text::ServeAskCharset, "Enter if the sample reads right, or s for Shift_JIS, u for UTF-8: ", "見本が正しく読めれば Enter、シフト JIS なら s、UTF-8 なら u: ", {}},
    Message{Text::ServeAskHandle, "Handle (up to 15 bytes in Shift_JIS: 15 letters, 7 kanji): ", "ハンドル名（シフト JIS で 15 バイトまで: 英数字 15 字、漢字 7 字）: ", {}},
    Message{Text::ServeHandleEmpty, "a handle cannot be empty", "ハンドル名が空です", {}},
    Message{Text::ServeHandleLong, "a handle is at most %1 bytes in Shift_JIS; this one is %2", "ハンドル名はシフト JIS で %1 バイトまでです。これは %2 バイトです", {}},
    Message{Text::ServeHandleSpace, "a handle cannot start or end with a space", "ハンドル名の最初と最後に空白は使えません", {}},
    Message{Text::ServeHandleTaken, "that handle is already online (CH:%1)", "そのハンドル名はもう接続しています（CH:%1）", {}},
    Message{Text::ServeWelcome, "Welcome, %1 (id %2).", "ようこそ、%1 さん（id %2）。", {}},
    Message{Text::ServeMenu, "Menu: c = chat, w = who is online, r = run a plug-in, q = quit", "メニュー: c = チャット、w = 接続中の人、r = プラグインを実行、q = 終了", {}},
    Message{Text::ServeChatHelp, "You are in the chat: what you type goes to everyone here. %1", "チャット中です。入力した文はここにいる全員に届きます。%1", {}},
    Message{Text::ServeHandleRefused, "(%1)", "（%1）", {}},
    Message{Text::ServeOnline, "Online:", "接続中:", {}},
    Message{Text::ServeFromBoardFile, " [board file]", " [掲示板ファイル]", {}},
    Message{Text::ServeWhichOne, "Which one? (run N)", "どれを実行しますか？（run N）", {}},
    Message{Text::ServeMarkedUnloaded, " (unloaded)", "（アンロード済み）", {}},
    Message{Text::ServeWasUnloaded, "(%1 was unloaded)", "（%1 はアンロードされています）", {}},
    Message{Text::ServeWaiting, "waiting: %1 is using %2", "順番待ち: %1 が %2 を使用中です", {}},
    Message{Text::ServeYourTurn, "(your turn: %1)", "（%1 の順番が来ました）", {}},
    Message{Text::ServeTelegramFrom, "[telegram from %1] %2", "[%1 からの電報] %2", {}},
    Message{Text::ServeBrokeRules, "(%1 broke the host's rules and was unloaded)", "（%1 はホストの決まりを破ったのでアンロードしました）", {}},
    Message{Text::ServeCrashedUnloaded, "(%1 %2 and was unloaded)", "（%1 は %2。アンロードしました）", {}},
    Message{Text::ServeHungAside, "(%1 hung and was set aside)", "（%1 は止まったので外しました）", {}},
    Message{Text::ServeNoAnswer, "(no answer in %1 s: the command ends)", "（%1 秒間入力がないので、コマンドを終わります）", {}},
    Message{Text::ServeNoLogin, "(no login in %1 s: goodbye)", "（%1 秒間ログインがないので切断します）", {}},
    Message{Text::ServeBoardClosing, "(the board is closing: goodbye)", "（掲示板を閉じます。さようなら）", {}},
    Message{Text::ServeGoodbye, "Goodbye.", "さようなら。", {}},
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
static_assert(static_cast<std::size_t>(Text::ServeGoodbye) + 1 == Table.size(), "every key has its message");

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
