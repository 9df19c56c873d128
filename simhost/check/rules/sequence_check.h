// The check of seeded sequences: the eight exports in orders a host may
// make them, judged against the model of its 100-slot table.
#pragma once

#include <cstdint>

#include "simhost/check/words/outcome.h"

namespace simhost::check {

class Session;

// The seed of this process's sequences (--seed), DefaultSequenceSeed unless set.
void UseSequenceSeed(std::uint32_t seed);
[[nodiscard]] std::uint32_t SequenceSeedInUse();

// Steps in one run: enough to meet every edge of the table alone.
inline constexpr std::size_t SequenceSteps = 300;

[[nodiscard]] Verdict SeededSequences(Session& session);

}  // namespace simhost::check
