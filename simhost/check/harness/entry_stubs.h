// The way into the host's entries while a check runs: a few instructions
// before each entry's own code that keep the direction flag and the
// floating-point controls the plug-in called with, for the host to judge,
// and clear the direction flag that compiled code relies on. Nothing else
// is touched: the stack and every other register stay the plug-in's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simhost/contract.h"

namespace simhost::check {

// As the plug-in left them at its latest call of an entry.
struct EntryState {
    std::uint32_t Eflags;
    std::uint32_t FpuControl;
    std::uint32_t Mxcsr;
    std::uint32_t HasSse;  // set by the host: MXCSR is read only then
    std::uint32_t ReturnAddress;  // where the plug-in's call returns to
};

inline constexpr std::size_t EntryStubCount = 24;

}  // namespace simhost::check

// Written by the stubs and the host, read by the host: the assembly's own.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
extern "C" {
extern simhost::check::EntryState QuobrellEntryState;
// Where stub k goes on to; set before the plug-in can call it.
extern zelvane::THostProc QuobrellEntryTargets[simhost::check::EntryStubCount];
// What the record gives the plug-in instead of the entry itself.
extern const zelvane::THostProc QuobrellEntryStubs[simhost::check::EntryStubCount];
}
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)
