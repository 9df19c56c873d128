// The assembly that calls foreign code as a 32-bit Windows host does and
// records what the callee left behind: the stack, the callee-saved
// registers, the direction flag and the floating-point state.
// Shared by the plug-in checker and the DLL's tests. Offsets are fixed: the
// thunk reads and writes this record by number.
#pragma once

#include <cstdint>

namespace quobrell::thunk {

// Which floating-point controls the thunk loads before the call (and puts
// back after it); without them it only reads the x87 control word.
inline constexpr std::uint32_t LoadFpuControl = 1;
inline constexpr std::uint32_t LoadMxcsr = 2;  // only where the processor has SSE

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
    std::uint32_t FpuControl;      // 64: x87 control word for the call
    std::uint32_t FpuControlFound; // 68
    std::uint32_t Mxcsr;           // 72: for the call
    std::uint32_t MxcsrFound;      // 76
    std::uint32_t Controls;        // 80: LoadFpuControl | LoadMxcsr
    std::uint32_t EflagsFound;     // 84
    std::uint32_t CallerFpuControl;// 88: put back after the call
    std::uint32_t CallerMxcsr;     // 92
    std::uint32_t StackSkew;       // 96: bytes below 16-byte alignment for the call, 0 4 8 or 12
    std::uint32_t FpuStatusFound;  // 100: the x87 status word after the return
    std::uint32_t FpuTagFound;     // 104: the x87 tag word, 0xFFFF for an empty stack
};

// The callee is entered with ESP at this remainder mod 16 for a skew.
[[nodiscard]] constexpr std::uint32_t EntryAlignment(std::uint32_t skew)
{
    return (28 - skew) % 16;
}
[[nodiscard]] constexpr std::uint32_t SkewFor(std::uint32_t entryAlignment)
{
    return (28 - entryAlignment) % 16;
}
static_assert(EntryAlignment(0) == 12 && SkewFor(12) == 0 && SkewFor(0) == 12 && EntryAlignment(SkewFor(4)) == 4);

inline constexpr std::uint32_t DirectionFlag = 0x400;

}  // namespace quobrell::thunk

extern "C" {
// cdecl; returns the callee's EAX. Not reentrant: the callee must not call
// back into it.
std::uint32_t QuobrellStdcallThunk(quobrell::thunk::ThunkFrame* frame);
}
