#include "stdcall_call.h"

#include <cstring>
#include <sstream>

#include "simhost/check/harness/stdcall_thunk.h"

namespace quobrell::testing {

Arguments& Arguments::Int(std::int32_t value)
{
    return Bytes(&value, sizeof value);
}

Arguments& Arguments::Pointer(const void* value)
{
    return Bytes(&value, sizeof value);
}

Arguments& Arguments::Bytes(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    block_.insert(block_.end(), bytes, bytes + size);
    block_.resize((block_.size() + 3) / 4 * 4, 0);
    return *this;
}

CallOutcome CallThroughThunk(const void* function, const Arguments& arguments,
                             const std::optional<FloatingPointControls>& controls, std::uint32_t skew)
{
    thunk::ThunkFrame frame{};
    frame.Function = function;
    frame.Arguments = arguments.Block().data();
    frame.ArgumentBytes = static_cast<std::uint32_t>(arguments.Block().size());
    std::memcpy(frame.Load, Sentinels.data(), sizeof frame.Load);
    frame.StackSkew = skew;
    if (controls.has_value()) {
        frame.FpuControl = controls->FpuControl;
        frame.Controls = thunk::LoadFpuControl;
        if (controls->Mxcsr.has_value()) {
            frame.Mxcsr = *controls->Mxcsr;
            frame.Controls |= thunk::LoadMxcsr;
        }
    }

    CallOutcome outcome;
    outcome.Eax = QuobrellStdcallThunk(&frame);
    outcome.EspShift = static_cast<std::int32_t>(frame.EspAfter - frame.EspBefore);
    std::memcpy(outcome.Registers.data(), frame.Found, sizeof frame.Found);
    outcome.Eflags = frame.EflagsFound;
    outcome.FpuControl = frame.FpuControlFound;
    outcome.Mxcsr = frame.MxcsrFound;
    outcome.FpuStatus = frame.FpuStatusFound;
    outcome.FpuTag = frame.FpuTagFound;
    return outcome;
}

::testing::AssertionResult KeptStdcall(const CallOutcome& outcome, std::size_t argumentBytes)
{
    std::ostringstream broken;
    if (outcome.EspShift != 0) {
        broken << "ESP came back " << outcome.EspShift << " bytes off (expected 0: the callee pops its "
               << argumentBytes << " bytes of arguments; it popped "
               << static_cast<std::int64_t>(argumentBytes) + outcome.EspShift << ")";
    }
    for (std::size_t r = 0; r < Sentinels.size(); ++r) {
        if (outcome.Registers[r] != Sentinels[r]) {
            broken << (broken.tellp() > 0 ? "; " : "") << SavedRegisterNames[r] << " came back 0x"
                   << std::hex << outcome.Registers[r] << ", expected 0x" << Sentinels[r] << std::dec;
        }
    }
    if (broken.tellp() > 0) {
        return ::testing::AssertionFailure() << broken.str();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace quobrell::testing
