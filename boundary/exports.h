// The library's face towards the host: the eight functions it exports, with
// the instance table behind them. Built into the Windows DLL and, for the
// sanitizer build, into ordinary 32-bit Linux code.
#pragma once

#include <cstdint>

#include "host_records.h"

namespace quobrell {
class TPlugInterface;
}

extern "C" {

// 1 while any channel has an instance, else 0.
std::uint8_t QUOBRELL_STDCALL IsCalled();
// Runs the command for the channel's instance, returning when it is done.
void QUOBRELL_STDCALL Call(std::int32_t channel);
// Destroys the channel's instance; a channel without one is reported in a box.
void QUOBRELL_STDCALL Free(std::int32_t channel);
// Builds an instance for the channel from the host's record, which arrives
// by value, and returns its address (null when none was built).
quobrell::TPlugInterface* QUOBRELL_STDCALL Create(std::int32_t channel,
                                                  quobrell::THostInterface host);
// Nothing to configure.
void QUOBRELL_STDCALL Setup();
// Static texts, valid while the library is loaded.
const char* QUOBRELL_STDCALL Information();
const char* QUOBRELL_STDCALL Name();
// Writes the host's install record; only the bytes given there are touched.
void QUOBRELL_STDCALL InstallInformation(quobrell::TInstallInformation* record);

}  // extern "C"

namespace quobrell {

// Empties every slot; the library calls it once it is attached to a process.
void EmptyInstances() noexcept;

// Shows an error to the person at the host's console and waits for them.
// The Windows build shows a message box; tests put a recorder in its place.
void ShowStopError(const char* text, const char* caption) noexcept;

}  // namespace quobrell
