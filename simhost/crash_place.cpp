#include "crash_place.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "cp932.h"
#include "numbers.h"
#include "trace.h"

namespace simhost {

// A module is one allocation, whose base is its handle.
std::string ModuleOffset(const void* address)
{
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(address, &region, sizeof region) != sizeof region || region.State != MEM_COMMIT ||
        region.Type != MEM_IMAGE) {
        return {};
    }
    auto* module = static_cast<HMODULE>(region.AllocationBase);
    std::array<wchar_t, MAX_PATH> path{};
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) {
        return {};
    }
    std::wstring_view name(path.data(), length);
    name.remove_prefix(name.find_last_of(L"\\/") == std::wstring_view::npos ? 0 : name.find_last_of(L"\\/") + 1);
    bool valid = false;
    return Utf16ToUtf8(name, valid) + "+" +
           HexWord(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                              reinterpret_cast<std::uintptr_t>(module)));
}

std::string ModuleAt(const void* address)
{
    const std::string place = ModuleOffset(address);
    return place.empty() ? place : " (" + place + ")";
}

std::string CrashPlace(const void* address)
{
    const std::string place = ModuleOffset(address);
    return place.empty() ? HexAddress(address) : place;
}

}  // namespace simhost
