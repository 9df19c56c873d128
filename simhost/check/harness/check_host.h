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
#include <string>
#include <string_view>
#include <vector>

#include "simhost/contract.h"
#include "simhost/check/harness/pattern.h"
#include "simhost/check/harness/replies.h"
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
    Reply Reply = Reply::Text;  // Text: each in turn from the reply set
    // The bytes after each count, and those never read, filled with the
    // check's pattern; off for a board whose counts are over capacity.
    bool Filled = true;
    std::array<bool, zelvane::ScannedChannelCount> Online{};
    std::uint32_t OnlineAnswer = 1;  // all 32 bits of EAX
    std::array<zelvane::TUserData, zelvane::ScannedChannelCount> Users{};
    bool ReplyReadOnly = false;  // a write into the reply then crashes, named
};

// A board of a few users, some in the chat, for the ordinary runs.
[[nodiscard]] HostAnswers OrdinaryBoard();

// What varies by check in this process: the fill pattern; and the
// author's own replies, after the reply set.
void CheckVaries(std::string_view check);
void OwnReplies(std::vector<std::string> replies);
// The channel-less export running now (Setup, Name, Information,
// InstallInformation, IsCalled, FreeLibrary), empty when none: a host call
// from it has no channel's contexts to come with.
void ExportWithoutChannel(std::string_view doing);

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
    // Every record given for the channel so far is dead after its Free.
    void Freed(std::int32_t channel) { deadBelow_[channel] = generation_[channel]; }

    // The first breach of a rule, and how many there were; empty when kept.
    [[nodiscard]] std::string Breach(HostRule rule) const;

    // The entries.
    void SendLine(std::uint32_t context, const char* text);
    const char* InputLine(std::uint32_t context, const char* prompt);
    std::uint32_t IsOnline(std::uint32_t context, std::int32_t channel);
    void GetUserData(zelvane::TUserData* result, std::uint32_t context, std::int32_t channel);
    void SendTelegram(std::uint32_t context, std::int32_t channel, const char* sender, const char* message);

private:
    struct StrayTag {};
    explicit CheckHost(StrayTag tag);
    void Enter(std::size_t entry);
    void Observe(std::size_t entry, std::uint32_t context);
    void NeedsOnline(std::size_t entry, std::int32_t channel);
    void CheckChannel(std::size_t entry, std::int32_t channel);
    void CheckText(std::size_t entry, const char* text, const char* what);
    [[nodiscard]] std::optional<std::string> CountedStringAsText(const char* text) const;
    void Breaks(HostRule rule, std::string what);
    void Breaks(const std::optional<simhost::Breach>& breach);
    void FillUsers();

    HostAnswers answers_;
    ReplyFeed feed_;
    FillPattern pattern_;
    FilledFields filled_;
    std::optional<std::int32_t> serving_;
    std::string doing_ = "no export call";
    // Every context given out: which entry, which channel, which record.
    struct Given {
        std::size_t Entry;
        std::int32_t Channel;
        std::uint32_t Generation;
    };
    std::map<std::uint32_t, Given> contexts_;
    std::map<std::int32_t, std::uint32_t> generation_;  // records given per channel
    std::map<std::int32_t, std::uint32_t> deadBelow_;   // records freed per channel
    bool stray_ = false;                                // answers another thread, judging nothing
    // IsOnline's answers in AL within this export call, by channel.
    std::map<std::int32_t, std::uint32_t> answered_;
    // The user records GetUserData wrote within this export call.
    std::vector<const zelvane::TUserData*> userRecords_;
    std::array<std::string, static_cast<std::size_t>(HostRule::Count)> first_;
    std::array<std::size_t, static_cast<std::size_t>(HostRule::Count)> count_{};
};

// What is wrong with a text at this address, for a reason: nothing when it
// is a C text of valid code page 932 within 4 KiB; `text` receives its
// bytes. A reply the host has taken back is named as such. Two break no
// rule but are hazards: a text that ends after more than 4 KiB, and one cut
// inside a double-byte character (the host's own cuts may fall there; the
// screen shows half a character).
struct TextProblem {
    enum class Hazard { None, Long, CutCharacter };
    std::string Why;
    Hazard Only = Hazard::None;
};
// Whether an address lies in InputLine's latest reply; "InputLine's reply"
// when it does, for a reason.
[[nodiscard]] bool IsReply(const void* address);

[[nodiscard]] TextProblem WhyNotAText(const char* address, std::string& text);

}  // namespace simhost::check
