// The one judge of the host's rules for a plug-in's calls of its entries,
// for every host the simulator plays (the run mode's, the checker's, a
// server's): given the call, a breach in the checker's words, or none. The
// hosts keep their own state (which channels, which contexts, what IsOnline
// answered) and ask this room only what it means. Plain C++.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "simhost/check/words/check_names.h"
#include "simhost/messages.h"

namespace simhost {

// OnlineFirst: a telegram for a channel, or the user data of one other than
// the instance's own, only after an IsOnline answer of exactly 1 in AL for
// it within the same export call.
// LongText: a text over 4 KiB that does end, a hazard rather than a rule.
// CutText: a text that ends inside a double-byte character, a hazard too.
// PastCount: a text handed back holding the bytes after a counted string's
// count. Thread: an entry called from a thread other than the export's.
enum class HostRule { Context, AfterFree, ChannelRange, Text, OnlineFirst, LongText, CutText, PastCount, Thread, Count };

// Each rule with the check that judges it on every channel, tied by name.
struct HostRuleCheck {
    HostRule Rule;
    std::string_view Check;
};
inline constexpr std::array<HostRuleCheck, static_cast<std::size_t>(HostRule::Count)> HostRuleChecks{{
    {HostRule::Context, check::entries::ContextsOfTheChannel},
    {HostRule::AfterFree, check::entries::NothingAfterFree},
    {HostRule::ChannelRange, check::entries::ChannelsWithin0To100},
    {HostRule::Text, check::entries::TextsNulEndedCp932},
    {HostRule::OnlineFirst, check::entries::IsOnlineAskedFirst},
    {HostRule::LongText, check::entries::TextsWithin4KiB},
    {HostRule::CutText, check::entries::TextsEndAtCharacters},
    {HostRule::PastCount, check::entries::WithinCounts},
    {HostRule::Thread, check::entries::OnTheExportsThread},
}};

[[nodiscard]] constexpr bool HostRulesInOrder()
{
    for (std::size_t k = 0; k < HostRuleChecks.size(); ++k) {
        if (static_cast<std::size_t>(HostRuleChecks.at(k).Rule) != k) {
            return false;
        }
    }
    return true;
}
static_assert(HostRulesInOrder(), "HostRuleChecks holds one row per rule, in the rule's order");

[[nodiscard]] constexpr std::string_view RuleCheck(HostRule rule)
{
    return HostRuleChecks.at(static_cast<std::size_t>(rule)).Check;
}

struct Breach {
    HostRule Rule = HostRule::Count;
    std::string What;  // "entry 3 SendLine was called with context ..."
};

// A host keeps at most TextLimit bytes of a text; a text is followed to
// its NUL for at most TextScanLimit, a bound on the time a host call takes.
inline constexpr std::size_t TextLimit = 4096;
inline constexpr std::size_t TextScanLimit = std::size_t{4} << 20U;

// What is wrong with a text the plug-in hands the host, of which `readable`
// is what may be read at its address, at most TextScanLimit bytes: Text for
// no NUL there or bytes that are not code page 932, the hazards CutText and
// LongText; nothing for a sound one. Why, as it follows the text's name.
struct TextFault {
    HostRule Rule = HostRule::Text;
    std::string Why;
};
[[nodiscard]] std::optional<TextFault> JudgeText(std::string_view readable);
// Why, for a null address instead of a text.
inline constexpr std::string_view NullTextWhy = "is null";
// The same for `entry`'s `what` ("text", "prompt", "sender").
[[nodiscard]] std::optional<Breach> JudgeText(std::size_t entry, std::string_view what, std::string_view readable);

// "entry 3 SendLine"; another entry by its number alone.
[[nodiscard]] std::string EntryName(std::size_t entry);
// The bytes of arguments an entry the plug-in uses removes on return, as a
// stdcall function does; 0 for the others.
[[nodiscard]] std::size_t EntryArgumentBytes(std::size_t entry);

// The context an entry came with against the one the host gave for it on
// `channel`; `earlier`: it is one the host gave before the latest Create.
// Said in English unless the run mode asks for the sysop's language.
[[nodiscard]] std::optional<Breach> JudgeContext(std::size_t entry, std::uint32_t context, std::uint32_t given,
                                                 std::int32_t channel, bool earlier = false,
                                                 Language language = Language::English);
// A call while no export call with a channel runs; `without`: the export
// without one that does ("Setup()"), if any.
[[nodiscard]] Breach OutsideAnyExportCall(std::size_t entry, std::string_view without = {});
// A call with a context of `channel`, whose record the plug-in has freed,
// `without` as above.
[[nodiscard]] Breach AfterFree(std::size_t entry, std::uint32_t context, std::int32_t channel,
                               std::string_view without = {});
// A channel asked of the host: 0..100.
[[nodiscard]] std::optional<Breach> JudgeChannel(std::size_t entry, std::int32_t channel);
// A channel a call names, `during` that export call, after IsOnline
// answered `answered` for it (none: not asked).
[[nodiscard]] std::optional<Breach> JudgeOnlineFirst(std::size_t entry, std::int32_t channel, std::string_view during,
                                                     std::optional<std::uint32_t> answered);

}  // namespace simhost
