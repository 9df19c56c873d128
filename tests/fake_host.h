// A host that records every call the plug-in makes, one trace line each,
// and answers from a board of channels 0..100.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/host_records.h"

namespace quobrell::testing {

// Printable ASCII as is, every other byte as \xNN, in quotes.
std::string Quote(std::string_view bytes);

// Bytes from a hex string such as "82 a0 41"; spaces are ignored.
std::string Hex(std::string_view hex);

TUserData MakeUser(std::string_view id, std::string_view handle, std::string_view activity);

// One call of a host entry, as the host saw it; the texts are copied up to
// their NUL.
struct HostCall {
    std::size_t Entry;          // whose function was called
    std::size_t ContextEntry;   // whose context value came with it
    std::int32_t Channel = -1;  // IsOnline, GetUserData, SendTelegram
    std::string Text;           // SendLine's line, InputLine's prompt, SendTelegram's message
    std::string Sender;         // SendTelegram's sender
};

class FakeHost {
public:
    // Every channel the command asks about.
    static constexpr std::int32_t ChannelCount = ScannedChannelCount;

    struct Seat {
        std::uint32_t Online = 0;  // the raw 32-bit answer of IsOnline
        TUserData User{};
    };

    explicit FakeHost(std::string name);
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;
    FakeHost(FakeHost&&) = delete;
    FakeHost& operator=(FakeHost&&) = delete;

    // An 800-byte record whose entries lead here; the bytes after the
    // entries are filled with 0xEE.
    [[nodiscard]] THostInterface Record() const;

    // A user online (answer 1) on the channel.
    void SeatUser(std::int32_t channel, std::string_view id, std::string_view handle,
                  std::string_view activity);

    std::array<Seat, ChannelCount> Board{};
    const char* Reply = "";                           // what InputLine returns
    std::function<void(std::int32_t)> OnGetUserData;  // runs before the answer; may throw
    std::string Trace;                                // one line per call
    std::vector<HostCall> Calls;                      // the same calls, one record each
    bool KeepTrace = true;                            // off where Calls alone is read

    const std::string& Name() const { return name_; }

private:
    struct EntryContext {
        FakeHost* Host;
        std::size_t Entry;
    };
    friend struct Callbacks;

    std::string name_;
    std::array<EntryContext, HostCallbackCount> contexts_{};
};

// Builds an expected trace in the fake host's format.
class ExpectedTrace {
public:
    explicit ExpectedTrace(std::string host) : host_(std::move(host)) {}

    ExpectedTrace& SendLine(std::string_view text);
    ExpectedTrace& InputLine(std::string_view prompt);
    ExpectedTrace& IsOnline(std::int32_t first, std::int32_t last);
    ExpectedTrace& GetUserData(std::int32_t channel);
    ExpectedTrace& SendTelegram(std::int32_t channel, std::string_view sender,
                                std::string_view message);

    [[nodiscard]] const std::string& Text() const { return text_; }

private:
    ExpectedTrace& Add(std::size_t entry, std::string_view call);
    std::string host_;
    std::string text_;
};

}  // namespace quobrell::testing
