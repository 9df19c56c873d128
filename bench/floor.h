// The floor under one run of the command: the host calls the run makes, with
// the same arguments, through the same entries, and nothing else. Every
// text is made beforehand, from what the host will answer.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "boundary/host_calls.h"
#include "stub_host.h"

namespace quobrell::bench {

class TFloor {
public:
    // The sender is the user the host has on `senderChannel` now.
    TFloor(const TBoard& board, std::int32_t senderChannel);

    void Run(const THostCallbacks& host);

    // Empty when the floor, run through the tracer's entries, makes the host
    // calls the command's trace holds; otherwise both traces.
    [[nodiscard]] std::string DifferenceFrom(const std::string& command, TTracingHost& tracer,
                                             const THostCallbacks& traced);

private:
    std::string sender_;
    std::string message_;
    std::array<std::string, BoardChannels> lines_;
    // The confirmation line for each channel whose user is in the chat.
    std::array<const char*, BoardChannels> lineFor_{};
    TUserData other_{};
};

}  // namespace quobrell::bench
