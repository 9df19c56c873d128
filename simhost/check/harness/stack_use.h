// How deep an export call goes into the stack of the thread it runs on, as
// a host's thread of 1 MiB would feel it: the stack below the caller's
// frame is filled with a byte the call's use overwrites, and read after.
#pragma once

#include <cstddef>

namespace simhost::check {

// What a call may take before it is a hazard, and the whole a Delphi
// host's thread has (simhost.exe's own reserve, set in its header).
inline constexpr std::size_t StackHazardBytes = std::size_t{256} << 10U;
inline constexpr std::size_t HostStackBytes = std::size_t{1} << 20U;

class StackWatch {
public:
    // Before a call, from the caller's frame: the band deeper than the
    // hazard filled, where it is not still filled from the last call.
    void Arm();
    // After it: how many bytes below the armed frame the call reached,
    // when it reached into the band; 0 when it stayed above it.
    [[nodiscard]] std::size_t Reached();

private:
    unsigned char* top_ = nullptr;
    unsigned char* low_ = nullptr;     // the band's lowest byte, as filled
    unsigned char* filled_ = nullptr;  // the band's end, above which nothing is filled
    unsigned char* dirty_ = nullptr;   // the lowest byte the last call changed; null when none
};

}  // namespace simhost::check
