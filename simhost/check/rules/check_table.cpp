#include "simhost/check/rules/check_table.h"

#include <algorithm>
#include <array>

#include "simhost/check/rules/convention_checks.h"
#include "simhost/check/words/exports.h"
#include "simhost/check/rules/file_checks.h"
#include "simhost/check/rules/harm_checks.h"
#include "simhost/check/rules/process_checks.h"
#include "simhost/check/rules/sequence_check.h"

namespace simhost::check {

namespace {

constexpr CheckRow File(std::string_view name, Basis basis, std::string_view rule, std::string_view mend,
                        FileCheck run)
{
    return {name, basis, rule, mend, run, nullptr, nullptr};
}

constexpr CheckRow Process(std::string_view name, Basis basis, std::string_view rule, std::string_view mend,
                           ProcessCheck run)
{
    return {name, basis, rule, mend, nullptr, run, nullptr};
}

constexpr CheckRow Calls(std::string_view name, std::string_view rule, std::string_view mend, CallsCheck run,
                         Basis basis = Basis::Rule)
{
    return {name, basis, rule, mend, nullptr, nullptr, run};
}

// A hazard said by another check's process under this check's name.
constexpr CheckRow Said(std::string_view name, std::string_view hazard, std::string_view mend)
{
    return {name, Basis::Hazard, hazard, mend, nullptr, nullptr, &HarmSaid};
}

// A fact gathered from every process check's runs.
constexpr CheckRow Gathered(std::string_view name, std::string_view fact, CallsCheck run)
{
    return {name, Basis::Fact, fact, {}, nullptr, nullptr, run};
}

template <Export Which>
constexpr CheckRow ExportRow()
{
    return File(Exported(Which).ExportCheck, Basis::Rule,
                "The host finds each of its eight exports by its plain name, as GetProcAddress asks for it.",
                "link with -Wl,--kill-at or a .def file that names it undecorated (Name = Name@0 @8)",
                &ExportedByName<static_cast<std::size_t>(Which)>);
}

template <Export Which>
constexpr CheckRow BytesRow()
{
    return Calls(Exported(Which).BytesCheck,
                 "Every export is stdcall: it removes its own arguments from the stack when it returns.",
                 "declare it stdcall (__stdcall or WINAPI in C; stdcall; in Pascal)", &ConventionKept);
}

constexpr std::string_view Kept = "An export keeps EBX, ESI, EDI and EBP as the host left them, as every stdcall "
                                  "function must.";
constexpr std::string_view KeptMend = "declare it stdcall; in assembly, save and restore the register";

constexpr std::array Table{
    File("file.is_32bit_dll", Basis::Rule,
         "The host is a 32-bit Windows program and loads plug-ins with LoadLibraryA: the file is a 32-bit DLL.",
         "build for i386 (-m32) as a DLL", &Is32BitDll),
    File("file.imports", Basis::Fact, "What the file imports is what it needs of the system it runs on.", {},
         &Imports),
    File("file.imports_in_old_windows", Basis::Fact,
         "Each DLL and function imported is in Windows 95, 98, ME and NT 4.0, by Microsoft's documentation.", {},
         &ImportsInOldWindows),
    File("file.no_tls_directory", Basis::Fact,
         "Windows 95 cannot load a DLL with a thread-local-storage directory, and no Windows before Vista sets up "
         "its thread-local data when LoadLibrary loads it.",
         {}, &NoTlsDirectory),
    File("file.only_windows_dlls", Basis::Fact,
         "A DLL that is not part of Windows must be shipped with the plug-in, for the host's folder.", {},
         &OnlyWindowsDlls),
    File("file.base_relocations", Basis::Hazard,
         "The host's process decides where the DLL goes: without base relocations it cannot be moved and fails "
         "to load when its address is taken.",
         "keep the base relocations (do not link with --disable-dynamicbase or strip them)",
         &BaseRelocations),
    ExportRow<Export::IsCalled>(),
    ExportRow<Export::Call>(),
    ExportRow<Export::Free>(),
    ExportRow<Export::Create>(),
    ExportRow<Export::Setup>(),
    ExportRow<Export::Information>(),
    ExportRow<Export::InstallInformation>(),
    ExportRow<Export::Name>(),
    File("exports.ordinals", Basis::Hazard,
         "Each export has the ordinal of the host's table, IsCalled 1 to Name 8: a host may import by ordinal.",
         "number the exports as the host's table does, IsCalled 1 to Name 8: in a .def file \"Call @2\", in "
         "Pascal's exports \"Call index 2\"",
         &OrdinalsOfTheHost),
    Process("fixed.name_text", Basis::Rule, "Name returns a NUL-ended text in code page 932 that stays valid.",
            "return the address of a constant text, ended by its NUL", &NameText),
    Process("fixed.information_text", Basis::Rule,
            "Information returns a NUL-ended text in code page 932 that stays valid.",
            "return the address of a constant text, ended by its NUL", &InformationText),
    Process("fixed.install_information_within_204_bytes", Basis::Rule,
            "InstallInformation writes only the 204 bytes of the install record it is given; a read past them "
            "breaks no rule, but meets whatever the host keeps there (a WARN).",
            "write the record's fields one by one, never a larger struct over it", &InstallWithinRecord),
    Process("fixed.install_information_counts_within_16", Basis::Rule,
            "Each counted string of the install record holds at most 16 bytes, and its count says so.",
            "cut each text to 16 bytes before setting its count", &InstallCounts),
    Process("fixed.setup_returns", Basis::Rule, "Setup returns.", "show no window that waits, and return",
            &SetupReturns),
    Process("table.is_called_before_create", Basis::Rule, "IsCalled answers 0 while no instance exists.",
            "start the instance table empty, at load", &IsCalledBeforeCreate),
    Process("table.every_channel", Basis::Rule,
            "Create, Call and Free work for every channel 0..99, all instances at once, and IsCalled follows them.",
            "keep one instance per channel, in a table of 100", &EveryChannelSurvived),
    Process(entries::NothingAfterFree, Basis::Rule,
            "After Free nothing comes for that channel: its record's entries are not called again.",
            "forget the channel's record in Free", &EveryChannelKeeps<HostRule::AfterFree>),
    Process(entries::ContextsOfTheChannel, Basis::Rule,
            "Each host entry is called with the context given with it, for the channel whose export runs.",
            "pass each entry's own context, from the record of the channel served",
            &EveryChannelKeeps<HostRule::Context>),
    Process(entries::ChannelsWithin0To100, Basis::Rule,
            "The host is asked about channels 0..100 only.", "scan channels 0 to 100, not 101",
            &EveryChannelKeeps<HostRule::ChannelRange>),
    Process(entries::TextsNulEndedCp932, Basis::Rule,
            "Every text handed to the host is NUL-ended code page 932.", "end every text with its NUL, in code page 932",
            &EveryChannelKeeps<HostRule::Text>),
    Process(entries::IsOnlineAskedFirst, Basis::Rule,
            "A telegram for a channel, or the user data of a channel other than the instance's own, comes only "
            "after IsOnline answered exactly 1 in AL for that channel within the same export call.",
            "ask IsOnline first, and go on only when its one-byte result is 1",
            &EveryChannelKeeps<HostRule::OnlineFirst>),
    Process(entries::TextsWithin4KiB, Basis::Hazard,
            "A text handed to the host ends within 4 KiB: a host that keeps a text in a buffer of a few KiB cuts "
            "or overruns a longer one.",
            "cut texts for the host to what a line or a telegram holds", &EveryChannelKeeps<HostRule::LongText>),
    Process(entries::TextsEndAtCharacters, Basis::Hazard,
            "A text handed to the host ends at a character's edge: one cut between the two bytes of a double-byte "
            "character shows half a character.",
            "cut a text only where a character ends: step over both bytes of a double-byte character",
            &EveryChannelKeeps<HostRule::CutText>),
    Process(entries::WithinCounts, Basis::Rule,
            "A counted string the host gives holds as many bytes as its count: the bytes after them are not its "
            "text.",
            "copy Length bytes, at most the field's capacity, and end the copy with a NUL of your own",
            &EveryChannelKeeps<HostRule::PastCount>),
    Process(entries::OnTheExportsThread, Basis::Rule,
            "The host's entries are called on the thread the host called the export on, while that call runs.",
            "call the host only within an export call, on its thread; leave a thread's results for the next Call",
            &EveryChannelKeeps<HostRule::Thread>),
    Process("table.odd_channels", Basis::Hazard,
            "The host passes Create, Call and Free channels 0..99 only, but a host may pass another: a plug-in that "
            "indexes its table with it then crashes or writes outside it.",
            "check the channel before indexing the table", &OddChannels),
    Process("table.second_create", Basis::Rule,
            "A second Create for a channel that has an instance does no harm, and the channel is served through "
            "the second record's entries from then on.",
            "keep the second Create's record in the channel's slot; never end or crash", &SecondCreate),
    Process("table.seeded_sequences", Basis::Rule,
            "The exports come in any order a host may make, over channels 0, 1, 98, 99, 100, -1 and the rest: "
            "IsCalled follows the table, and the texts of Name and Information stay as they were returned.",
            "keep one slot per channel 0..99, checked before use; return constant texts", &SeededSequences),
    Process("host.reply_null", Basis::Hazard,
            "The host's InputLine returns a text, never null, but a host may return null: a plug-in that reads it "
            "then crashes.",
            "test the reply for null before reading it", &ReplyOf<Reply::Null>),
    Process("host.reply_empty", Basis::Rule, "InputLine may return an empty text, and the plug-in copes.",
            "treat an empty reply as an answer, not an error", &ReplyOf<Reply::Empty>),
    Process("host.reply_255_bytes_at_guard_page", Basis::Hazard,
            "InputLine's reply is a C text, but a host that fills its 255-byte buffer may leave out the NUL: a "
            "plug-in that reads the reply past 255 bytes then crashes.",
            "read at most 255 bytes of the reply", &ReplyOf<Reply::UnendedAtGuard>),
    Process("host.is_online_2", Basis::Rule, "Only IsOnline's AL matters, and only 1 in it means online.",
            "declare the result one byte wide and compare it with 1", &IsOnlineAnswer<2>),
    Process("host.is_online_255", Basis::Rule, "Only IsOnline's AL matters, and only 1 in it means online.",
            "declare the result one byte wide and compare it with 1", &IsOnlineAnswer<255>),
    Process("host.is_online_0x101", Basis::Rule, "Only IsOnline's AL matters: the rest of EAX is undefined.",
            "declare the result one byte wide (Byte, unsigned char), not BOOL or Integer", &IsOnlineAnswer<0x101>),
    Process("host.user_data_over_capacity", Basis::Hazard,
            "A count of GetUserData's record is at most its field's capacity, but a host may give more: a plug-in "
            "that reads past the field then misreads or crashes.",
            "take the smaller of the count and the field's capacity", &UserDataOverCapacity),
    Process("host.chat_of_101_users", Basis::Rule, "All 101 channels may be in the chat at once.",
            "size what grows with the users for 101 of them", &ChatOf101),
    Process("host.nobody_online", Basis::Rule, "Nobody may be online at all.",
            "do not divide by, or index with, a count that may be 0", &NobodyOnline),
    Process("oom.create_without_memory", Basis::Hazard,
            "Memory may run out in a host's process: a Create that crashes when an allocation fails, or whose "
            "runtime overflows its stack then, takes the host down.",
            "test every allocation; in Free Pascal set ReturnNilIfGrowHeapFails := True", &CreateWithoutMemory),
    // After the checks of Create and Call, which name their faults first.
    Process("fixed.texts_kept", Basis::Hazard,
            "Name's and Information's texts read the same while the DLL is loaded: a host may keep their "
            "addresses and read them again after other exports ran.",
            "hand back a text in static storage that nothing writes over", &TextsKept),
    Process("harm.memory_per_pair", Basis::Hazard,
            "What a command keeps of the process's memory is given back by Free: more than 64 KiB kept a command "
            "takes a host's 2 GiB of address space within some thousands of commands.",
            "release in Free what Create and Call allocated", &MemoryPerPair),
    Said(HandlesPerCallCheck,
         "A handle opened in a command is closed by its Free at the latest: a host runs for months, and its "
         "process's handles are not without end.",
         "close every handle opened (CloseHandle, FindClose, RegCloseKey)"),
    Said(ProcessStateKeptCheck,
         "The process's current folder, error mode and floating-point controls are the host's: changed, they move "
         "the host's own files and change what its faults do.",
         "use full paths instead of SetCurrentDirectory; give SetErrorMode back what it returned"),
    Process("harm.reply_kept", Basis::Rule,
            "InputLine's reply is the host's: the plug-in reads it, and neither writes into it nor releases it.",
            "copy the reply into a buffer of your own, and change or free only that", &ReplyKept),
    BytesRow<Export::IsCalled>(),
    BytesRow<Export::Call>(),
    BytesRow<Export::Free>(),
    BytesRow<Export::Create>(),
    BytesRow<Export::Setup>(),
    BytesRow<Export::Information>(),
    BytesRow<Export::InstallInformation>(),
    BytesRow<Export::Name>(),
    Calls(conv::EbxKept, Kept, KeptMend, &ConventionKept),
    Calls(conv::EsiKept, Kept, KeptMend, &ConventionKept),
    Calls(conv::EdiKept, Kept, KeptMend, &ConventionKept),
    Calls(conv::EbpKept, Kept, KeptMend, &ConventionKept),
    Calls(conv::DirectionFlagClear, "An export returns, and calls the host's entries, with the direction flag clear.",
          "clear it (cld) after any std", &ConventionKept),
    Calls(conv::FpuControlWordKept,
          "An export leaves the x87 control word's defined bits as the host set them, and calls the host's "
          "entries with them so.",
          "save and restore the FPU control word; do not reset the FPU (fninit)",
          &ConventionKept),
    Calls(conv::MxcsrKept,
          "An export leaves MXCSR's control bits as the host set them, and calls the host's entries with them so; "
          "its six status flags may change.",
          "save and restore MXCSR's control bits", &MxcsrKept),
    Calls(conv::X87StackEmpty, "An export returns with the x87 stack empty, as a stdcall function without a "
                               "floating-point result must.",
          "pop every value pushed (fstp); declare no floating-point result", &ConventionKept),
    Calls(conv::X87NoPendingException,
          "An export returns with no x87 exception pending that the host's control word unmasks: the host's next "
          "floating-point instruction would raise it.",
          "clear the exception flags (fnclex) before restoring the control word", &ConventionKept),
    Calls(conv::FpuControlWordKeptByLoad, "Loading and freeing the DLL leave the x87 control word as the host set it.",
          "save and restore the FPU control word in DllMain; do not reset the FPU", &ConventionKept),
    Calls(conv::MxcsrKeptByLoad, "Loading and freeing the DLL leave MXCSR as the host set it.",
          "save and restore MXCSR in DllMain", &MxcsrKept),
    Calls(conv::EntriesCalledStdcall,
          "The plug-in calls each host entry as the stdcall function it is: the entry removes its arguments, and "
          "the caller does not remove them again.",
          "declare the pointer type it calls that entry through stdcall: ZV_STDCALL (__stdcall, WINAPI) in C, "
          "stdcall; in Pascal",
          &ConventionKept),
    Calls(StackWithin256KiB,
          "An export call takes at most 256 KiB of stack: a Delphi host's thread has 1 MiB in all, and a call "
          "that overflows it crashes the host.",
          "keep large buffers off the stack (static, or allocated in Create), and recursion shallow",
          &ConventionKept, Basis::Hazard),
    Gathered(CodeReachedCheck,
             "How much of the plug-in's code section the checks' runs reached, by the instructions executed in the "
             "export calls stepped for it, says what a PASS rests on.",
             &CodeReached),
};

// One function per row, and names that are all different.
constexpr bool WellFormed()
{
    for (std::size_t k = 0; k < Table.size(); ++k) {
        const CheckRow& row = Table.at(k);
        const int runners = (row.OnFile != nullptr ? 1 : 0) + (row.InProcess != nullptr ? 1 : 0) +
                            (row.FromCalls != nullptr ? 1 : 0);
        if (runners != 1 || row.Name.empty() || row.Rule.empty() || (row.RestsOn != Basis::Fact && row.Mend.empty())) {
            return false;
        }
        for (std::size_t other = k + 1; other < Table.size(); ++other) {
            if (Table.at(other).Name == row.Name) {
                return false;
            }
        }
    }
    return true;
}
static_assert(WellFormed());

}  // namespace

std::span<const CheckRow> CheckTable()
{
#ifdef SIMHOST_CHECK_ROWS_REVERSED
    // Only in the test's build that proves no verdict hangs on a row's place.
    static const auto reversed = [] {
        auto rows = Table;
        std::reverse(rows.begin(), rows.end());
        return rows;
    }();
    return reversed;
#else
    return Table;
#endif
}

const CheckRow* FindCheck(std::string_view name)
{
    const auto* row = std::find_if(Table.begin(), Table.end(), [&](const CheckRow& r) { return r.Name == name; });
    return row == Table.end() ? nullptr : row;
}

}  // namespace simhost::check
