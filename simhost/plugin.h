// Quobrell.dll as the host loads it: by path with LoadLibraryA, its exports
// by name, each called through a pointer of its exact stdcall type.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "simhost/contract.h"
#include "result.h"

namespace simhost {

class PlugIn {
public:
    using NameProc = const char*(ZV_STDCALL*)();
    using InstallInformationProc = void(ZV_STDCALL*)(zelvane::TInstallInformation* record);
    // The channel, then the whole record by value: 804 bytes for the callee to remove.
    using CreateProc = void*(ZV_STDCALL*)(std::int32_t channel, zelvane::THostInterface host);
    using ChannelProc = void(ZV_STDCALL*)(std::int32_t channel);
    using IsCalledProc = std::uint8_t(ZV_STDCALL*)();
    using SetupProc = void(ZV_STDCALL*)();

    // A path in UTF-8, and as the user gave it; the problem names the one
    // given and the system's reason.
    static Result<std::unique_ptr<PlugIn>> Load(const std::string& path, const std::string& shown);
    ~PlugIn();
    PlugIn(const PlugIn&) = delete;
    PlugIn& operator=(const PlugIn&) = delete;
    PlugIn(PlugIn&&) = delete;
    PlugIn& operator=(PlugIn&&) = delete;

    // The exports, found once at load and called as they are.
    // NOLINTBEGIN(cppcoreguidelines-non-private-member-variables-in-classes)
    NameProc Name = nullptr;
    NameProc Information = nullptr;
    InstallInformationProc InstallInformation = nullptr;
    CreateProc Create = nullptr;
    ChannelProc Call = nullptr;
    ChannelProc Free = nullptr;
    IsCalledProc IsCalled = nullptr;
    SetupProc Setup = nullptr;
    // NOLINTEND(cppcoreguidelines-non-private-member-variables-in-classes)

    // Where it was loaded, to place a crash inside or outside it.
    [[nodiscard]] std::uintptr_t Base() const { return reinterpret_cast<std::uintptr_t>(module_); }

private:
    PlugIn() = default;
    HMODULE module_ = nullptr;
};

}  // namespace simhost
