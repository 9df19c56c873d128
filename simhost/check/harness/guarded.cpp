#include "simhost/check/harness/guarded.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace simhost::check {

namespace {

struct Guard {
    std::uintptr_t DataEnd = 0;  // where the guard page starts
    std::size_t Size = 0;
    std::array<char, 64> Label{};
    std::array<char, 96> Revoked{};  // why its bytes are gone, when they are
    GuardRead Read = GuardRead::Breach;
};

struct Touch {
    std::uintptr_t Start = 0;
    std::size_t Size = 0;
    const char* Label = nullptr;
};

// The crash filter reads these without the heap; a check has few blocks.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
std::array<Guard, 8> Guards{};
Touch Touching{};
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

std::size_t PageSize()
{
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return system.dwPageSize;
}

std::size_t Append(char* text, std::size_t at, std::size_t room, const char* what)
{
    while (*what != '\0' && at + 1 < room) {
        text[at++] = *what++;  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    }
    text[at] = '\0';  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    return at;
}

std::size_t AppendNumber(char* text, std::size_t at, std::size_t room, std::size_t number)  // NOLINT(bugprone-easily-swappable-parameters)
{
    std::array<char, 24> digits{};
    std::size_t count = 0;
    do {
        digits.at(count++) = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    std::array<char, 24> shown{};
    for (std::size_t k = 0; k < count; ++k) {
        shown.at(k) = digits.at(count - 1 - k);
    }
    return Append(text, at, room, shown.data());
}

std::size_t AppendHex(char* text, std::size_t at, std::size_t room, std::uintptr_t value)  // NOLINT(bugprone-easily-swappable-parameters)
{
    constexpr std::string_view digits = "0123456789abcdef";
    std::array<char, 11> shown{'0', 'x'};
    for (std::size_t k = 0; k < 8; ++k) {
        shown.at(2 + k) = digits.at((value >> (28 - 4 * k)) & 0xFU);
    }
    return Append(text, at, room, shown.data());
}

Guard* SlotOf(std::uintptr_t dataEnd)
{
    Guard* slot = std::find_if(Guards.begin(), Guards.end(), [&](const Guard& g) { return g.DataEnd == dataEnd; });
    return slot != Guards.end() ? slot : nullptr;
}

}  // namespace

GuardedBlock::GuardedBlock(std::size_t size, std::string_view label, GuardRead read) : size_(size)
{
    const std::size_t page = PageSize();
    const std::size_t dataPages = (size + page - 1) / page + (size == 0 ? 1 : 0);
    pages_ = dataPages;
    base_ = VirtualAlloc(nullptr, (dataPages + 1) * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    auto* start = static_cast<unsigned char*>(base_);
    unsigned char* guard = start + dataPages * page;  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    DWORD old = 0;
    VirtualProtect(guard, page, PAGE_NOACCESS, &old);
    data_ = guard - size;  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    Guard* free = std::find_if(Guards.begin(), Guards.end(), [](const Guard& slot) { return slot.DataEnd == 0; });
    if (free != Guards.end()) {
        free->DataEnd = reinterpret_cast<std::uintptr_t>(guard);
        free->Size = size;
        free->Read = read;
        const std::size_t length = label.size() < free->Label.size() - 1 ? label.size() : free->Label.size() - 1;
        std::memcpy(free->Label.data(), label.data(), length);
    }
}

bool GuardedBlock::Holds(const void* address) const
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    const auto start = reinterpret_cast<std::uintptr_t>(data_);
    return at >= start && at - start < (size_ == 0 ? 1 : size_);
}

void GuardedBlock::Revoke(std::string_view why)
{
    DWORD old = 0;
    VirtualProtect(base_, pages_ * PageSize(), PAGE_NOACCESS, &old);
    revoked_ = true;
    if (Guard* slot = SlotOf(reinterpret_cast<std::uintptr_t>(data_) + size_)) {
        slot->Revoked.fill('\0');
        std::memcpy(slot->Revoked.data(), why.data(), std::min(why.size(), slot->Revoked.size() - 1));
    }
}

void GuardedBlock::ReadOnly(std::string_view why)
{
    DWORD old = 0;
    VirtualProtect(base_, pages_ * PageSize(), PAGE_READONLY, &old);
    if (Guard* slot = SlotOf(reinterpret_cast<std::uintptr_t>(data_) + size_)) {
        slot->Revoked.fill('\0');
        std::memcpy(slot->Revoked.data(), why.data(), std::min(why.size(), slot->Revoked.size() - 1));
    }
}

void GuardedBlock::Restore()
{
    DWORD old = 0;
    VirtualProtect(base_, pages_ * PageSize(), PAGE_READWRITE, &old);
    revoked_ = false;
    if (Guard* slot = SlotOf(reinterpret_cast<std::uintptr_t>(data_) + size_)) {
        slot->Revoked.fill('\0');
    }
}

GuardedBlock::~GuardedBlock()
{
    const auto end = reinterpret_cast<std::uintptr_t>(data_) + size_;
    std::replace_if(Guards.begin(), Guards.end(), [&](const Guard& slot) { return slot.DataEnd == end; }, Guard{});
    VirtualFree(base_, 0, MEM_RELEASE);
}

std::size_t DescribeGuardHit(std::uintptr_t address, char* text, std::size_t room, GuardRead& read)
{
    read = GuardRead::Breach;
    static const std::size_t page = PageSize();
    const Guard* hit = std::find_if(Guards.begin(), Guards.end(), [&](const Guard& slot) {
        return slot.DataEnd != 0 && address >= slot.DataEnd && address - slot.DataEnd < page;
    });
    const Guard* stale = std::find_if(Guards.begin(), Guards.end(), [&](const Guard& slot) {
        return slot.DataEnd != 0 && slot.Revoked[0] != '\0' && address < slot.DataEnd &&
               slot.DataEnd - address <= (slot.Size == 0 ? 1 : slot.Size);
    });
    if (stale != Guards.end()) {
        std::size_t at = Append(text, 0, room, "byte ");
        at = AppendNumber(text, at, room, stale->Size - (stale->DataEnd - address) + 1);
        at = Append(text, at, room, " of the ");
        at = AppendNumber(text, at, room, stale->Size);
        at = Append(text, at, room, " bytes of ");
        at = Append(text, at, room, stale->Label.data());
        at = Append(text, at, room, ", ");
        return Append(text, at, room, stale->Revoked.data());
    }
    if (hit != Guards.end()) {
        read = hit->Read;
        const std::uintptr_t past = address - hit->DataEnd;
        std::size_t at = AppendNumber(text, 0, room, past + 1);
        at = Append(text, at, room, past == 0 ? " byte past the " : " bytes past the ");
        at = AppendNumber(text, at, room, hit->Size);
        at = Append(text, at, room, " bytes of ");
        return Append(text, at, room, hit->Label.data());
    }
    text[0] = '\0';  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    return 0;
}

HostTouch::HostTouch(const void* start, std::size_t size, const char* label)
{
    Touching = {reinterpret_cast<std::uintptr_t>(start), size, label};
}

HostTouch::~HostTouch()
{
    Touching = {};
}

std::size_t DescribeHostTouch(std::uintptr_t address, char* text, std::size_t room)
{
    text[0] = '\0';  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    if (Touching.Label == nullptr || address < Touching.Start || address - Touching.Start >= Touching.Size) {
        return 0;
    }
    std::size_t at = Append(text, 0, room, "gave ");
    at = Append(text, at, room, Touching.Label);
    at = Append(text, at, room, " of which byte ");
    at = AppendNumber(text, at, room, address - Touching.Start + 1);
    at = Append(text, at, room, " of ");
    at = AppendNumber(text, at, room, Touching.Size);
    at = Append(text, at, room, ", at ");
    at = AppendHex(text, at, room, address);
    return Append(text, at, room, ", is not accessible");
}

std::size_t ReadableBytes(const void* address, std::size_t most)
{
    constexpr DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                               PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    const auto* at = static_cast<const unsigned char*>(address);
    std::size_t count = 0;
    while (count < most) {
        MEMORY_BASIC_INFORMATION region{};
        if (VirtualQuery(at, &region, sizeof region) == 0 ||
            region.State != MEM_COMMIT || (region.Protect & readable) == 0 || (region.Protect & PAGE_GUARD) != 0) {
            break;
        }
        const auto* end = static_cast<const unsigned char*>(region.BaseAddress) + region.RegionSize;  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
        count += static_cast<std::size_t>(end - at);
        at = end;
    }
    return count < most ? count : most;
}

}  // namespace simhost::check
