// The assembly side of CallThroughThunk. Offsets are fixed: the thunk reads
// and writes this record by number.
#pragma once

#include <cstdint>

namespace quobrell::testing {

struct ThunkFrame {
    const void* Function;          // 0
    const void* Arguments;         // 4
    std::uint32_t ArgumentBytes;   // 8
    std::uint32_t Load[4];         // 12: EBX ESI EDI EBP for the call
    std::uint32_t EspBefore;       // 28: where ESP belongs after the return
    std::uint32_t EspAfter;        // 32
    std::uint32_t Found[4];        // 36: EBX ESI EDI EBP after the return
    std::uint32_t Eax;             // 52
    std::uint32_t Edx;             // 56
    std::uint32_t CallerEsp;       // 60: the thunk's own, to find its way back
};

}  // namespace quobrell::testing

extern "C" {
// cdecl; returns the callee's EAX.
std::uint32_t QuobrellStdcallThunk(quobrell::testing::ThunkFrame* frame);

// Small callees with known behaviour, to show the thunk tells them apart.
void QuobrellProbeEcho();         // stdcall, one argument, returns it
void QuobrellProbeLastOf804();    // stdcall, 804 bytes, returns the last word
void QuobrellProbePopsNothing();  // cdecl, one argument
void QuobrellProbePopsEight();    // pops 8 for its one argument
void QuobrellProbeClobbers();     // stdcall, one argument, breaks all four
}
