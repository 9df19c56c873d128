// A plug-in that keeps the host's rules, for the checker's reaching tests:
// each case file beside it (one plug-in each) changes one thing through
// the hooks below, to break a rule a fixed run misses, or to do something
// unusual that breaks none.
#pragma once

#include <array>
#include <cstdint>

#include "simhost/contract.h"

namespace reach {

using zelvane::THostInterface;

// One record per channel, kept from Create for Call.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
extern std::array<THostInterface, zelvane::InstanceCount> Records;
extern std::array<bool, zelvane::InstanceCount> Alive;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

[[nodiscard]] bool InTable(std::int32_t channel);
void SendLine(const THostInterface& host, const char* text);
[[nodiscard]] const char* InputLine(const THostInterface& host, const char* prompt);
[[nodiscard]] std::uint8_t IsOnline(const THostInterface& host, std::int32_t channel);
void GetUserData(const THostInterface& host, zelvane::TUserData* user, std::int32_t channel);
// The ordinary command: a greeting, one reply asked and echoed, the board
// scanned, and the reply sent to everybody in the chat.
void Command(std::int32_t channel);

// What a case changes; null keeps the ordinary behaviour.
struct Hooks {
    void (*Call)(std::int32_t channel) = nullptr;
    void* (*Create)(std::int32_t channel, const THostInterface& host) = nullptr;
    void (*Free)(std::int32_t channel) = nullptr;
    std::uint8_t (*IsCalled)() = nullptr;
    void (*Setup)() = nullptr;
    const char* (*Name)() = nullptr;
    void (*Detach)() = nullptr;
};

// Each case file defines it.
extern const Hooks CaseHooks;

}  // namespace reach
