// A call inside a Windows structured-exception frame of its own, the way a
// host written for Windows catches what its callbacks raise: RaiseException
// and a frame on FS:[0], which every Windows has. What is caught leaves the
// frames in between as they were; nothing in them runs again.
#pragma once

#include <cstdint>

namespace simhost {

// Catches every exception, where CallCatching is given it as the code.
inline constexpr std::uint32_t AnyException = 0;

// 0 when function(argument) returned, else the code of the exception that
// ended it: only `code`, or any with AnyException. Others go on to the
// handlers further out.
[[nodiscard]] std::uint32_t CallCatching(void (*function)(void*), void* argument, std::uint32_t code);
// The same, with the address the caught exception was raised at in `where`.
[[nodiscard]] std::uint32_t CallCatching(void (*function)(void*), void* argument, std::uint32_t code,
                                         const void*& where);

}  // namespace simhost
