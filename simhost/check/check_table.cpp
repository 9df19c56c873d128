#include "check_table.h"

#include <algorithm>
#include <array>

#include "convention_checks.h"
#include "exports.h"
#include "file_checks.h"
#include "process_checks.h"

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

constexpr CheckRow Calls(std::string_view name, std::string_view rule, std::string_view mend, CallsCheck run)
{
    return {name, Basis::Rule, rule, mend, nullptr, nullptr, run};
}

template <Export Which>
constexpr CheckRow ExportRow()
{
    return File(Exported(Which).ExportCheck, Basis::Rule,
                "The host finds each of its eight exports by its plain name, as GetProcAddress asks for it.",
                "Export the stdcall functions by a .def file (Name@0 @8) and link with --kill-at, so that no "
                "decoration is left.",
                &ExportedByName<static_cast<std::size_t>(Which)>);
}

template <Export Which>
constexpr CheckRow BytesRow()
{
    return Calls(Exported(Which).BytesCheck,
                 "Every export is stdcall: it removes its own arguments from the stack when it returns.",
                 "Declare the export stdcall (__stdcall, WINAPI; stdcall in Pascal).", &ConventionKept);
}

constexpr std::string_view Kept = "An export keeps EBX, ESI, EDI and EBP as the host left them, as every stdcall "
                                  "function must.";
constexpr std::string_view KeptMend = "Save and restore the register in hand-written assembly; check the "
                                      "compiler's calling convention for the export.";

constexpr std::array Table{
    File("file.is_32bit_dll", Basis::Rule,
         "The host is a 32-bit Windows program and loads plug-ins with LoadLibraryA: the file is a 32-bit DLL.",
         "Build for i386 as a DLL.", &Is32BitDll),
    File("file.imports", Basis::Fact, "What the file imports is what it needs of the system it runs on.", {},
         &Imports),
    File("file.no_tls_directory", Basis::Fact,
         "Windows 95, 98 and ME cannot load a DLL with a thread-local-storage directory by LoadLibrary.", {},
         &NoTlsDirectory),
    File("file.only_windows_dlls", Basis::Fact,
         "A DLL that is not part of Windows must be shipped with the plug-in, for the host's folder.", {},
         &OnlyWindowsDlls),
    File("file.base_relocations", Basis::Rule,
         "The host's process decides where the DLL goes: without base relocations it cannot be moved and fails "
         "to load when its address is taken.",
         "Link with base relocations (MinGW: --dynamicbase or the default for a DLL; do not strip them).",
         &BaseRelocations),
    ExportRow<Export::IsCalled>(),
    ExportRow<Export::Call>(),
    ExportRow<Export::Free>(),
    ExportRow<Export::Create>(),
    ExportRow<Export::Setup>(),
    ExportRow<Export::Information>(),
    ExportRow<Export::InstallInformation>(),
    ExportRow<Export::Name>(),
    Process("fixed.name_text", Basis::Rule, "Name returns a NUL-ended text in code page 932 that stays valid.",
            "Return the address of a constant text, ended by its NUL.", &NameText),
    Process("fixed.information_text", Basis::Rule,
            "Information returns a NUL-ended text in code page 932 that stays valid.",
            "Return the address of a constant text, ended by its NUL.", &InformationText),
    Process("fixed.install_information_within_204_bytes", Basis::Rule,
            "InstallInformation writes only the 204 bytes of the install record it is given; a read past them "
            "breaks no rule, but meets whatever the host keeps there (a WARN).",
            "Write the record's fields one by one, never a larger struct over it.", &InstallWithinRecord),
    Process("fixed.install_information_counts_within_16", Basis::Rule,
            "Each counted string of the install record holds at most 16 bytes, and its count says so.",
            "Cut each text to 16 bytes before setting its count.", &InstallCounts),
    Process("fixed.setup_returns", Basis::Rule, "Setup returns.", "Show no window that waits, and return.",
            &SetupReturns),
    Process("table.is_called_before_create", Basis::Rule, "IsCalled answers 0 while no instance exists.",
            "Start the instance table empty, at load.", &IsCalledBeforeCreate),
    Process("table.every_channel", Basis::Rule,
            "Create, Call and Free work for every channel 0..99, all instances at once, and IsCalled follows them.",
            "Keep one instance per channel in a table of 100.", &EveryChannelSurvived),
    Process(entries::NothingAfterFree, Basis::Rule,
            "After Free nothing comes for that channel: its record's entries are not called again.",
            "Forget the channel's record in Free.", &EveryChannelKeeps<CallRule::AfterFree>),
    Process(entries::ContextsOfTheChannel, Basis::Rule,
            "Each host entry is called with the context given with it, for the channel whose export runs.",
            "Pass each entry's own context, from the record of the channel being served.",
            &EveryChannelKeeps<CallRule::Context>),
    Process(entries::ChannelsWithin0To100, Basis::Rule,
            "The host is asked about channels 0..100 only.", "Scan channels 0 to 100, not 101.",
            &EveryChannelKeeps<CallRule::ChannelRange>),
    Process(entries::TextsNulEndedCp932, Basis::Rule,
            "Every text handed to the host is NUL-ended code page 932.", "End every text with its NUL.",
            &EveryChannelKeeps<CallRule::Text>),
    Process(entries::IsOnlineAskedFirst, Basis::Rule,
            "A telegram for a channel, or the user data of a channel other than the instance's own, comes only "
            "after IsOnline answered exactly 1 in AL for that channel within the same export call.",
            "Ask IsOnline first, and go on only when its one-byte result is 1.",
            &EveryChannelKeeps<CallRule::OnlineFirst>),
    Process(entries::TextsWithin4KiB, Basis::Hazard,
            "A text handed to the host ends within 4 KiB: a host that keeps a text in a buffer of a few KiB cuts "
            "or overruns a longer one.",
            "Cut texts for the host to what a line or a telegram holds.", &EveryChannelKeeps<CallRule::LongText>),
    Process("table.odd_channels", Basis::Rule, "Create, Call and Free for a channel outside 0..99 do no harm.",
            "Check the channel before indexing the table.", &OddChannels),
    Process("table.second_create", Basis::Rule,
            "A second Create for a channel that has an instance does no harm, and the channel is served through "
            "the second record's entries from then on.",
            "Keep the second Create's record in the channel's slot, never end or crash.", &SecondCreate),
    Process("host.reply_null", Basis::Rule, "InputLine may return null, and the plug-in copes.",
            "Test the reply for null before reading it.", &ReplyOf<Reply::Null>),
    Process("host.reply_empty", Basis::Rule, "InputLine may return an empty text, and the plug-in copes.",
            "Treat an empty reply as an answer, not an error.", &ReplyOf<Reply::Empty>),
    Process("host.reply_255_bytes_at_guard_page", Basis::Hazard,
            "InputLine's reply is a C text, but a host that fills its 255-byte buffer may leave out the NUL: a "
            "plug-in that reads the reply past 255 bytes then crashes.",
            "Read at most 255 bytes of the reply.", &ReplyOf<Reply::UnendedAtGuard>),
    Process("host.is_online_2", Basis::Rule, "Only IsOnline's AL matters, and only 1 in it means online.",
            "Compare AL, as a one-byte result, with 1.", &IsOnlineAnswer<2>),
    Process("host.is_online_255", Basis::Rule, "Only IsOnline's AL matters, and only 1 in it means online.",
            "Compare AL, as a one-byte result, with 1.", &IsOnlineAnswer<255>),
    Process("host.is_online_0x101", Basis::Rule, "Only IsOnline's AL matters: the rest of EAX is undefined.",
            "Declare the result one byte wide and read AL only.", &IsOnlineAnswer<0x101>),
    Process("host.user_data_over_capacity", Basis::Rule,
            "GetUserData's counts may exceed their fields' capacities, and the plug-in reads no further.",
            "Take the smaller of the count and the field's capacity.", &UserDataOverCapacity),
    Process("host.chat_of_101_users", Basis::Rule, "All 101 channels may be in the chat at once.",
            "Size what grows with the users for 101 of them.", &ChatOf101),
    Process("host.nobody_online", Basis::Rule, "Nobody may be online at all.",
            "Do not divide by, or index with, a count that may be 0.", &NobodyOnline),
    Process("oom.create_without_memory", Basis::Hazard,
            "Memory may run out in a host's process: a Create that crashes when an allocation fails, or whose "
            "runtime overflows its stack then, takes the host down.",
            "Test every allocation's result; in Free Pascal, set ReturnNilIfGrowHeapFails.", &CreateWithoutMemory),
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
          "Clear it (cld) after any std.", &ConventionKept),
    Calls(conv::FpuControlWordKept,
          "An export leaves the x87 control word's defined bits as the host set them, and calls the host's "
          "entries with them so.",
          "Save the control word and restore it before returning; do not reset the FPU (fninit).",
          &ConventionKept),
    Calls(conv::MxcsrKept,
          "An export leaves MXCSR's control bits as the host set them, and calls the host's entries with them so; "
          "its six status flags may change.",
          "Save MXCSR and restore it before returning.", &MxcsrKept),
    Calls(conv::X87StackEmpty, "An export returns with the x87 stack empty, as a stdcall function without a "
                               "floating-point result must.",
          "Pop every value pushed (fstp); declare the export's result as no float.", &ConventionKept),
    Calls(conv::X87NoPendingException,
          "An export returns with no x87 exception pending that the host's control word unmasks: the host's next "
          "floating-point instruction would raise it.",
          "Clear the exception flags (fnclex) before restoring the host's control word.", &ConventionKept),
    Calls(conv::FpuControlWordKeptByLoad, "Loading and freeing the DLL leave the x87 control word as the host set it.",
          "Do not reset the FPU in the DLL's start-up or detach.", &ConventionKept),
    Calls(conv::MxcsrKeptByLoad, "Loading and freeing the DLL leave MXCSR as the host set it.",
          "Do not change MXCSR in the DLL's start-up or detach.", &MxcsrKept),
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
    return Table;
}

const CheckRow* FindCheck(std::string_view name)
{
    const auto* row = std::find_if(Table.begin(), Table.end(), [&](const CheckRow& r) { return r.Name == name; });
    return row == Table.end() ? nullptr : row;
}

}  // namespace simhost::check
