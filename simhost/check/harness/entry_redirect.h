// A function of a system DLL sent, for the rest of a check's process, to
// one of the checker's: a jump written over its first five bytes, so that
// every call is caught, through an import, through GetProcAddress, from
// DllMain or from any thread. Never undone: the process ends with it.
#pragma once

namespace simhost::check {

// False when the DLL or the function is not there, or its code cannot be
// written.
[[nodiscard]] bool RedirectEntry(const wchar_t* dll, const char* function, const void* to);

}  // namespace simhost::check
