#include "simhost/check/harness/entry_redirect.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace simhost::check {

bool RedirectEntry(const wchar_t* dll, const char* function, const void* to)
{
    HMODULE module = LoadLibraryW(dll);
    auto* entry = module == nullptr ? nullptr : reinterpret_cast<unsigned char*>(GetProcAddress(module, function));
    if (entry == nullptr) {
        return false;
    }
    // jmp rel32, from the end of the jump itself.
    constexpr std::size_t jumpBytes = 5;
    const auto distance = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(to) -
                                                     (reinterpret_cast<std::uintptr_t>(entry) + jumpBytes));
    std::array<unsigned char, jumpBytes> jump{0xE9};
    std::memcpy(&jump[1], &distance, sizeof distance);
    DWORD old = 0;
    if (VirtualProtect(entry, jump.size(), PAGE_EXECUTE_READWRITE, &old) == FALSE) {
        return false;
    }
    std::memcpy(entry, jump.data(), jump.size());
    VirtualProtect(entry, jump.size(), old, &old);
    FlushInstructionCache(GetCurrentProcess(), entry, jump.size());
    return true;
}

}  // namespace simhost::check
