// The names of the checks that the lower layers report their breaches
// under: the harness sees a breach in a call, and names its check without
// knowing the table (rules/check_table.cpp), whose rows take these names.
#pragma once

#include <string_view>

namespace simhost::check {

// The convention checks the calls report under, by what they judge.
namespace conv {
inline constexpr std::string_view EbxKept = "conv.ebx_kept";
inline constexpr std::string_view EsiKept = "conv.esi_kept";
inline constexpr std::string_view EdiKept = "conv.edi_kept";
inline constexpr std::string_view EbpKept = "conv.ebp_kept";
inline constexpr std::string_view DirectionFlagClear = "conv.direction_flag_clear";
inline constexpr std::string_view FpuControlWordKept = "conv.fpu_control_word_kept";
inline constexpr std::string_view MxcsrKept = "conv.mxcsr_kept";
inline constexpr std::string_view X87StackEmpty = "conv.x87_stack_empty";
inline constexpr std::string_view X87NoPendingException = "conv.x87_no_pending_exception";
inline constexpr std::string_view FpuControlWordKeptByLoad = "conv.fpu_control_word_kept_by_load";
inline constexpr std::string_view MxcsrKeptByLoad = "conv.mxcsr_kept_by_load";
inline constexpr std::string_view EntriesCalledStdcall = "conv.entries_called_stdcall";
}  // namespace conv

inline constexpr std::string_view StackWithin256KiB = "stack.within_256_kib";

// The checks of the host entries' rules, which every call of every check
// reports its breaches under.
namespace entries {
inline constexpr std::string_view ContextsOfTheChannel = "host.contexts_of_the_channel";
inline constexpr std::string_view NothingAfterFree = "table.nothing_after_free";
inline constexpr std::string_view ChannelsWithin0To100 = "host.channels_asked_within_0_100";
inline constexpr std::string_view TextsNulEndedCp932 = "host.texts_nul_ended_cp932";
inline constexpr std::string_view IsOnlineAskedFirst = "host.is_online_asked_first";
inline constexpr std::string_view TextsWithin4KiB = "host.texts_within_4_kib";
inline constexpr std::string_view TextsEndAtCharacters = "host.texts_end_at_characters";
inline constexpr std::string_view WithinCounts = "host.counted_strings_within_counts";
inline constexpr std::string_view OnTheExportsThread = "host.entries_on_the_exports_thread";
}  // namespace entries

// The NOTE of what the stepped calls reached, which the run gathers.
inline constexpr std::string_view CodeReachedCheck = "coverage.code_reached";

}  // namespace simhost::check
