// A board with an instance of the plug-in on one of its channels, made as
// the host makes it, and the floor under the instance's command beside it.
#pragma once

#include <cstdint>
#include <string>

#include "floor.h"
#include "stub_host.h"
#include "telegram/plug_interface.h"

namespace quobrell::bench {

class TRig {
public:
    // Creates the instance through the Create export.
    TRig(const TBoard& board, std::int32_t channel);
    ~TRig();
    TRig(const TRig&) = delete;
    TRig& operator=(const TRig&) = delete;
    TRig(TRig&&) = delete;
    TRig& operator=(TRig&&) = delete;

    // The command as the host runs it, through the Call export.
    void Execute() const;
    // The same host calls, and nothing else.
    void Floor();

    [[nodiscard]] TPlugInterface& Instance() { return *instance_; }
    [[nodiscard]] const THostInterface& Record() const { return record_; }

    // Empty when a run of the command and a run of the floor make the same
    // host calls with the same arguments; otherwise both traces.
    [[nodiscard]] std::string DifferenceFromFloor();

private:
    TBoard board_;
    THostInterface record_;
    std::int32_t channel_;
    TPlugInterface* instance_;
    TFloor floor_;
};

}  // namespace quobrell::bench
