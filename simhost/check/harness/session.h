// One check's run in its own process: the plug-in loaded where a host would
// load it and freed, and every export called, through the stdcall thunk,
// with a host's register and floating-point state and at each of the four
// stack alignments in turn; what the callee left broken is said at once
// (CONV) under the calling-convention check it breaks.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/check/harness/check_host.h"
#include "simhost/check/words/exports.h"
#include "simhost/contract.h"

namespace simhost::check {

// ESP mod 16 at the entry of the export call running now, 16 when none
// runs. For the crash filter: no heap.
[[nodiscard]] std::uint32_t CallAlignmentNow();

// Where the file asks to be loaded, and whether the loader may move it.
struct PreferredPlace {
    std::uint32_t Base = 0;
    std::uint32_t Size = 0;
    bool Movable = false;
};
[[nodiscard]] std::optional<PreferredPlace> ReadPreferredPlace(const std::string& path);

// One export call made at a stack alignment of its own: call number `Call`
// (from 0) of export `Which`, entered with ESP at `Alignment` mod 16. A
// crash at one alignment is run again so, at another.
struct RealignedCall {
    Export Which = Export::IsCalled;
    std::uint32_t Call = 0;
    std::uint32_t Alignment = 0;
};
// "Setup.2.12", as the checker hands it on; false when it is not that.
[[nodiscard]] std::string RealignedText(const RealignedCall& call);
[[nodiscard]] bool ReadRealigned(std::string_view text, RealignedCall& call);

class Session {
public:
    // A UTF-8 path; loading failed when Loaded() is false, with Problem().
    // A DLL that can be moved is loaded away from its preferred base.
    // `rotation` chooses the stack alignment of each export's first call.
    Session(const std::string& path, std::uint32_t rotation);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    Session(Session&&) = delete;
    Session& operator=(Session&&) = delete;

    [[nodiscard]] bool Loaded() const { return module_ != nullptr; }
    [[nodiscard]] const std::string& Problem() const { return problem_; }
    // LoadLibraryA's error when it loaded nothing; 0 otherwise.
    [[nodiscard]] DWORD LoadError() const { return loadError_; }
    [[nodiscard]] HMODULE Module() const { return module_; }
    // Whether an address lies where the DLL asked to be loaded but was not:
    // an address the plug-in left unrelocated.
    [[nodiscard]] bool InPreferredPlaceOnly(std::uint32_t address) const;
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

    // That one call at its own alignment, the others as `rotation` chose.
    void Realign(const RealignedCall& call) { realigned_ = call; }

    // FreeLibrary through the thunk; once, before the result is said.
    void Unload();

private:
    std::uint32_t Invoke(Export which, const std::string& doing, const std::vector<std::uint32_t>& words);

    HMODULE module_ = nullptr;
    std::string problem_;
    DWORD loadError_ = 0;
    std::uint32_t rotation_ = 0;
    std::array<std::uint32_t, PluginExports.size()> calls_{};  // by export
    void* taken_ = nullptr;  // the preferred base, held while the DLL is loaded
    std::optional<PreferredPlace> place_;
    std::optional<RealignedCall> realigned_;
};

}  // namespace simhost::check
