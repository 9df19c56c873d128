// Calls into foreign code the way a 32-bit Windows caller does, and reports
// whether the callee kept its side of the standard calling convention.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quobrell::testing {

// The callee-saved registers, in this order everywhere below.
inline constexpr std::array<const char*, 4> SavedRegisterNames{"EBX", "ESI", "EDI", "EBP"};
using SavedRegisters = std::array<std::uint32_t, 4>;

// What the callee finds in them; none is a usable address.
inline constexpr SavedRegisters Sentinels{0xB1B1B1B1, 0x51515151, 0xD1D1D1D1, 0xBEBEBEBE};

// An argument block as it lies on the stack: the first argument lowest,
// each one in whole 4-byte slots.
class Arguments {
public:
    Arguments& Int(std::int32_t value);
    Arguments& Pointer(const void* value);
    // A record passed by value, copied whole into the block.
    Arguments& Bytes(const void* data, std::size_t size);

    [[nodiscard]] const std::vector<unsigned char>& Block() const { return block_; }

private:
    std::vector<unsigned char> block_;
};

struct CallOutcome {
    std::uint32_t Eax = 0;
    // ESP after the return minus ESP before the arguments were pushed: zero
    // when the callee removed exactly its arguments.
    std::int32_t EspShift = 0;
    SavedRegisters Registers{};  // as the callee left them
    std::uint32_t Eflags = 0;
    std::uint32_t FpuControl = 0;  // the x87 control word
    std::uint32_t Mxcsr = 0;       // only when loaded for the call
    std::uint32_t FpuStatus = 0;   // the x87 status word
    std::uint32_t FpuTag = 0;      // the x87 tag word: 0xFFFF when its stack is empty
};

// The control words of a host whose runtime unmasks floating-point
// exceptions, loaded for the call when asked for (MXCSR needs SSE).
struct FloatingPointControls {
    std::uint16_t FpuControl = 0;
    std::optional<std::uint32_t> Mxcsr;
};

// Pushes the block, loads the sentinels, calls and records. The callee is
// entered with ESP at 12 mod 16 unless `skew` (0, 4, 8 or 12) lowers it.
// Not reentrant: the callee must not call back into it.
CallOutcome CallThroughThunk(const void* function, const Arguments& arguments,
                             const std::optional<FloatingPointControls>& controls = std::nullopt,
                             std::uint32_t skew = 0);

// Success when ESP is back and every callee-saved register holds its
// sentinel; otherwise says what was expected and what came back.
::testing::AssertionResult KeptStdcall(const CallOutcome& outcome, std::size_t argumentBytes);

}  // namespace quobrell::testing
