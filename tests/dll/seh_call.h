// Calls a function inside a Windows structured-exception frame of its own,
// the way a host written for Windows catches what its callbacks raise.
#pragma once

#include <cstdint>

namespace quobrell::testing {

// 0 when `function` returned, else the code of the Windows exception that
// ended it. Frames between here and the raise are left as the exception
// left them: nothing in them runs.
std::uint32_t CallCatchingWindowsException(void (*function)(void*), void* argument);

}  // namespace quobrell::testing
