// The host's side of the callback entries while a check runs: answers set
// by the check (a board, odd answers, a host at its limits) and every call
// judged against the host's rules, each broken rule kept under its name and
// said at once (BREACH), so that whichever check the plug-in breaks it in,
// the checker sees it. The way into every entry is judged too: the
// direction flag and the floating-point controls the host relies on.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "simhost/contract.h"
#include "simhost/host_rules.h"

namespace simhost::check {

// The x87 control word and MXCSR of a host whose runtime unmasks the
// floating-point exceptions.
inline constexpr std::uint16_t HostFpuControl = 0x1332;
inline constexpr std::uint32_t HostMxcsr = 0x1900;
// What of them counts: the control word's defined bits (bit 6 is reserved
// and reads as set), MXCSR's control bits (its six status flags are sticky
// and change with ordinary arithmetic).
inline constexpr std::uint32_t FpuControlBits = 0x1F3F;
inline constexpr std::uint32_t MxcsrControlBits = 0xFFC0;

[[nodiscard]] bool HasSse();
// "0x1332"
[[nodiscard]] std::string Hex4(std::uint32_t value);


enum class Reply { Text, Null, Empty, UnendedAtGuard };

struct HostAnswers {
    Reply Reply = Reply::Text;
    std::array<bool, zelvane::ScannedChannelCount> Online{};
    std::uint32_t OnlineAnswer = 1;  // all 32 bits of EAX
    std::array<zelvane::TUserData, zelvane::ScannedChannelCount> Users{};
};

// A board of a few users, some in the chat, for the ordinary runs.
[[nodiscard]] HostAnswers OrdinaryBoard();

class CheckHost {
public:
    explicit CheckHost(const HostAnswers& answers);
    ~CheckHost();
    CheckHost(const CheckHost&) = delete;
    CheckHost& operator=(const CheckHost&) = delete;
    CheckHost(CheckHost&&) = delete;
    CheckHost& operator=(CheckHost&&) = delete;

    // The record for Create on a channel, with contexts of its own: a
    // second Create for a channel gets new ones, and only those are right.
    [[nodiscard]] zelvane::THostInterface RecordFor(std::int32_t channel);
    // The channel whose export runs now, and what it is: its latest
    // record's contexts are the right ones; none between export calls.
    // Each export call starts with no IsOnline answer known, and ends the
    // life of the last reply.
    void Serving(std::optional<std::int32_t> channel, std::string_view doing = {});
    void Freed(std::int32_t channel) { freed_.insert(channel); }
    void Created(std::int32_t channel) { freed_.erase(channel); }

    // The first breach of a rule, and how many there were; empty when kept.
    [[nodiscard]] std::string Breach(HostRule rule) const;

    // The entries.
    void SendLine(std::uint32_t context, const char* text);
    const char* InputLine(std::uint32_t context, const char* prompt);
    std::uint32_t IsOnline(std::uint32_t context, std::int32_t channel);
    void GetUserData(zelvane::TUserData* result, std::uint32_t context, std::int32_t channel);
    void SendTelegram(std::uint32_t context, std::int32_t channel, const char* sender, const char* message);

private:
    void Enter(std::size_t entry);
    void Observe(std::size_t entry, std::uint32_t context);
    void NeedsOnline(std::size_t entry, std::int32_t channel);
    void CheckChannel(std::size_t entry, std::int32_t channel);
    void CheckText(std::size_t entry, const char* text, const char* what);
    void Breaks(HostRule rule, std::string what);
    void Breaks(const std::optional<simhost::Breach>& breach);

    HostAnswers answers_;
    std::optional<std::int32_t> serving_;
    std::string doing_ = "no export call";
    std::set<std::int32_t> freed_;
    // Every context given out: which entry, which channel.
    std::map<std::uint32_t, std::pair<std::size_t, std::int32_t>> contexts_;
    std::map<std::int32_t, std::uint32_t> generation_;  // records given per channel
    // IsOnline's answers in AL within this export call, by channel.
    std::map<std::int32_t, std::uint32_t> answered_;
    std::array<std::string, static_cast<std::size_t>(HostRule::Count)> first_;
    std::array<std::size_t, static_cast<std::size_t>(HostRule::Count)> count_{};
};

// What is wrong with a text at this address, for a reason: nothing when it
// is a C text of valid code page 932 within 4 KiB; `text` receives its
// bytes. A reply the host has taken back is named as such. OnlyLong: it
// does end, after more than 4 KiB, which breaks no rule but is a hazard.
struct TextProblem {
    std::string Why;
    bool OnlyLong = false;
};
[[nodiscard]] TextProblem WhyNotAText(const char* address, std::string& text);

}  // namespace simhost::check
