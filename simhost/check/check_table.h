// The checker's table: every check a row, in the order shown, with what it
// rests on, its rule in one sentence, the usual mend and the function that
// runs it. Every check's name comes from here; nothing else spells one.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "checks.h"

namespace simhost::check {

struct PeFacts;
class Session;

// What a check rests on: a rule the host states (its breach is a FAIL), a
// hazard that breaks no rule but crashes or misreads under a plausible host
// (a WARN), or a fact a sysop should know (at most a NOTE).
enum class Basis { Rule, Hazard, Fact };

using FileCheck = Verdict (*)(const PeFacts& facts);
using ProcessCheck = Verdict (*)(Session& session);
// From every call of the process checks: the first breach seen, with the
// check it was seen in, or none.
using CallsCheck = Verdict (*)(const std::optional<std::string>& breach);

struct CheckRow {
    std::string_view Name;
    Basis RestsOn = Basis::Rule;
    std::string_view Rule;  // the rule, hazard or fact, one sentence
    std::string_view Mend;  // what usually mends a plug-in that breaks it; empty for a fact
    // The function that runs it: one of the three.
    FileCheck OnFile = nullptr;        // in the checker, on the file's facts
    ProcessCheck InProcess = nullptr;  // in a process of its own
    CallsCheck FromCalls = nullptr;    // gathered from the process checks' calls
};

[[nodiscard]] std::span<const CheckRow> CheckTable();
// The row of that name; null for none.
[[nodiscard]] const CheckRow* FindCheck(std::string_view name);

// The NOTE of what the stepped calls reached.
inline constexpr std::string_view CodeReachedCheck = "coverage.code_reached";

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
}  // namespace conv

// The checks of the host entries' rules, which every call of every check
// reports its breaches under.
namespace entries {
inline constexpr std::string_view ContextsOfTheChannel = "host.contexts_of_the_channel";
inline constexpr std::string_view NothingAfterFree = "table.nothing_after_free";
inline constexpr std::string_view ChannelsWithin0To100 = "host.channels_asked_within_0_100";
inline constexpr std::string_view TextsNulEndedCp932 = "host.texts_nul_ended_cp932";
inline constexpr std::string_view IsOnlineAskedFirst = "host.is_online_asked_first";
inline constexpr std::string_view TextsWithin4KiB = "host.texts_within_4_kib";
}  // namespace entries

}  // namespace simhost::check
