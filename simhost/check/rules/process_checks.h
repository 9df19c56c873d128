// The checks that run the plug-in's code, each in a process of its own: the
// fixed answers, the instance table, a host at its limits and out of memory.
#pragma once

#include <cstdint>

#include "simhost/check/harness/check_host.h"
#include "simhost/check/words/outcome.h"

namespace simhost::check {

class Session;

[[nodiscard]] Verdict NameText(Session& session);
[[nodiscard]] Verdict InformationText(Session& session);
[[nodiscard]] Verdict InstallWithinRecord(Session& session);
[[nodiscard]] Verdict InstallCounts(Session& session);
[[nodiscard]] Verdict SetupReturns(Session& session);
[[nodiscard]] Verdict IsCalledBeforeCreate(Session& session);
[[nodiscard]] Verdict EveryChannelSurvived(Session& session);
template <HostRule Rule>
[[nodiscard]] Verdict EveryChannelKeeps(Session& session);
[[nodiscard]] Verdict OddChannels(Session& session);
[[nodiscard]] Verdict SecondCreate(Session& session);
template <Reply Kind>
[[nodiscard]] Verdict ReplyOf(Session& session);
template <std::uint32_t Answer>
[[nodiscard]] Verdict IsOnlineAnswer(Session& session);
[[nodiscard]] Verdict UserDataOverCapacity(Session& session);
[[nodiscard]] Verdict ChatOf101(Session& session);
[[nodiscard]] Verdict NobodyOnline(Session& session);
[[nodiscard]] Verdict CreateWithoutMemory(Session& session);

}  // namespace simhost::check
