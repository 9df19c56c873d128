// Quobrell.dll as the host sees it: loaded from its file, each export called
// through the thunk with the convention checked on every call, and its error
// box caught before it reaches the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "boundary/host_records.h"
#include "stdcall_call.h"

namespace quobrell::testing {

struct ShownBox {
    std::uintptr_t Owner = 0;
    std::string Text;
    std::string Caption;
    std::uint32_t Flags = 0;
};

// One line per box, bytes quoted, so whole lists compare as text.
std::string Describe(const std::vector<ShownBox>& boxes);

struct ExportEntry {
    const char* Name;
    std::uint16_t Ordinal;
    std::size_t ArgumentBytes;
};

// What the host looks up, in ordinal order.
inline constexpr ExportEntry Exports[] = {
    {"IsCalled", 1, 0},
    {"Call", 2, 4},
    {"Free", 3, 4},
    {"Create", 4, 804},  // the channel, then the host's record by value
    {"Setup", 5, 0},
    {"Information", 6, 0},
    {"InstallInformation", 7, 4},
    {"Name", 8, 0},
};

class QuobrellDll {
public:
    // Loads the file that QUOBRELL_DLL names and puts a recorder in place of
    // its MessageBoxA. Null, with the reason in `problem`, when any step fails.
    static std::unique_ptr<QuobrellDll> Load(std::string& problem);
    ~QuobrellDll();
    QuobrellDll(const QuobrellDll&) = delete;
    QuobrellDll& operator=(const QuobrellDll&) = delete;
    QuobrellDll(QuobrellDll&&) = delete;
    QuobrellDll& operator=(QuobrellDll&&) = delete;

    [[nodiscard]] void* Module() const { return module_; }
    // Whether [address, address + bytes) lies in the loaded image.
    [[nodiscard]] bool Contains(const void* address, std::size_t bytes = 1) const;

    // The one-byte answer, widened so that failures print it as a number.
    unsigned IsCalled();
    void Call(std::int32_t channel);
    void Free(std::int32_t channel);
    std::uintptr_t Create(std::int32_t channel, const THostInterface& host);
    void Setup();
    const char* Information();
    void InstallInformation(void* record);
    const char* Name();

    // The boxes shown since the last take, oldest first.
    static std::vector<ShownBox> TakeBoxes();

private:
    QuobrellDll() = default;
    std::uint32_t Invoke(std::size_t exportIndex, const std::string& call, const Arguments& arguments);

    void* module_ = nullptr;
    std::uintptr_t imageStart_ = 0;
    std::uintptr_t imageEnd_ = 0;
    const void* entries_[std::size(Exports)]{};
};

}  // namespace quobrell::testing
