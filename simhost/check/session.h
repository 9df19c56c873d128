// One check's run in its own process: the plug-in loaded and freed, and
// every export called, through the stdcall thunk, with a host's register
// and floating-point state; what the callee left broken is said at once
// (CONV) under the calling-convention check it breaks.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "boundary/host_records.h"
#include "check_host.h"
#include "exports.h"

namespace simhost::check {

// The x87 control word and MXCSR of a host whose runtime unmasks the
// floating-point exceptions.
inline constexpr std::uint16_t HostFpuControl = 0x1332;
inline constexpr std::uint32_t HostMxcsr = 0x1900;

[[nodiscard]] bool HasSse();

class Session {
public:
    // A UTF-8 path; loading failed when Loaded() is false, with Problem().
    explicit Session(const std::string& path);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    Session(Session&&) = delete;
    Session& operator=(Session&&) = delete;

    [[nodiscard]] bool Loaded() const { return module_ != nullptr; }
    [[nodiscard]] const std::string& Problem() const { return problem_; }
    [[nodiscard]] HMODULE Module() const { return module_; }
    // The first of the eight exports missing, if any.
    [[nodiscard]] std::optional<std::string> Missing() const;

    // The exports. Results as the host reads them: AL for IsCalled.
    std::uint32_t Name();
    std::uint32_t Information();
    void InstallInformation(void* record);
    void Setup();
    std::uint8_t IsCalled();
    std::uint32_t Create(CheckHost& host, std::int32_t channel);
    void Call(CheckHost& host, std::int32_t channel);
    void Free(CheckHost& host, std::int32_t channel);

    // FreeLibrary through the thunk; once, before the result is said.
    void Unload();

private:
    std::uint32_t Invoke(Export which, const std::string& doing, const std::vector<std::uint32_t>& words);

    HMODULE module_ = nullptr;
    std::string problem_;
};

}  // namespace simhost::check
