// The simulator's own lines in the sysop's language: one table of messages,
// each in English and in Japanese, within 80 columns
// (simhost/tests/portable/messages_test.cpp). Plain C++.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace simhost {

enum class Language { English, Japanese };

// The language of every line said from now on (English until set).
void SetLanguage(Language language);
[[nodiscard]] Language CurrentLanguage();

// "ja" or "en", as --lang takes it.
[[nodiscard]] std::optional<Language> LanguageNamed(std::string_view name);

enum class Text {
    Title,
    PlugInLabel,
    BoardLabel,
    BoardBuiltIn,
    BoardUsers,
    NameLabel,
    InformationLabel,
    InstallLabel,
    ScreenOf,
    TelegramsNone,
    TelegramsHead,
    TelegramLine,
    HostSummary,
    CountTelegrams,
    CountUsers,
    CountChannels,
    NotUtf8,
    HoldsNul,
    HoldsControl,
    HoldsNotCp932,
    HoldsLookAlike,
    IsShiftJis,
    IsShiftJisTyped,
    NotSentRetry,
    NotSent,
    NotSentMessage,
    TheReply,
    AndMoreFaults,
    CountMoreFaults,
    SeeHelp,
    CannotLoad,
    CannotCheck,
    PathNotAnsi,
    ExportsNo,
    CheckerStopped,
    RunStopped,
    CreateMadeNone,
    CannotReadBoard,
    UnknownOption,
    TakesNoValue,
    NeedsAValue,
    TwoModes,
    UnexpectedArgument,
    GivenTwice,
    TakesNoRunOption,
    GoesWith,
    NotAChannel,
    NotSeconds,
    NotCalls,
    NotProcesses,
    NotAPort,
    NotASeed,
    NotALanguage,
    ChannelOnlyReceives,
    NobodyOnlineThere,
    KnownNotOnline,
    NobodyInChat,
    BoardNoUsers,
    NobodyOnline,
    OnlyReceives,
    FileIsFolder,
    FileNotFound,
    CountChecks,
    ListFirst,
    ListNext,
    LastHeld,
    LastAllHeld,
    LastNoneBroke,
    LastBroke,
    LastMore,
    LastFaults,
    LastStrictWarn,
    LastWarnings,
    LastNotes,
    LastSkipped,
    LastNotRun,
    LastNotChosen,
    LastTook,
    BoardFieldNotCp932,
    BoardFieldTooLong,
    BoardChannelOutside,
    BoardChannelNotNumber,
    BoardTooManyFields,
    BoardMissingField,
    BoardListedTwice,
    BoardByteAt,
    BoardNotUtf8Marked,
    BoardNotCp932Byte,
    BoardNotUtf8Either,
    PathEmpty,
    PathNoText,
    FullPathNotFound,
    PathForeign,
    PathForeignSo,
    PathTooLong,
    NullText,
    NullPrompt,
    NullResult,
    NullSender,
    NullMessage,
    AskedOutsideBoard,
    TelegramNotDelivered,
    CalledUnprovided,
    CalledAfterFinish,
    InstallPast,
    WrongContext,
    ByLatestCreate,
    CannotWrite,
    FileEmpty,
    FileElf,
    FileText,
    FileNotPe,
    FileDosOnly,
    FileSoNotDll,
    FileCutShort,
    CountBytes,
    KindDll,
    KindProgram,
    File64Bit,
    File64BitSo,
    FileMachine,
    FileProgram,
    PeLiesOutside,
    PeNameTooLong,
    PeRunsPast,
    PeEmpty,
    PeFunctionList,
    PeNameOf,
    PeNthFunction,
    PeNthDll,
    PeNthExport,
    PeImportTable,
    PeExportDirectory,
    PeExportNames,
    PeExportOrdinals,
    PeTooManyFunctions,
    PeTooManyDlls,
    PeImportsBroken,
    PeTooManyExports,
    PeExportsBroken,
    PeNot32,
};

struct Message {
    Text Key;
    std::string_view English;
    std::string_view Japanese;
    std::string_view EnglishMany;  // for a count other than 1; empty: as English
};

// Every message, in the order of Text.
[[nodiscard]] std::span<const Message> Messages();

// The message in the current language, %1.. replaced by the arguments.
[[nodiscard]] std::string Say(Text key, std::initializer_list<std::string_view> arguments = {});
[[nodiscard]] std::string SayIn(Language language, Text key, std::initializer_list<std::string_view> arguments = {});

// A counted message: %1 is the count, English chooses its plural.
[[nodiscard]] std::string SayCount(Text key, std::size_t count);
[[nodiscard]] std::string SayCountIn(Language language, Text key, std::size_t count);

}  // namespace simhost
