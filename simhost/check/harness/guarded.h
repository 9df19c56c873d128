// Memory the checker hands to a plug-in with a page it may not touch right
// after it, so that a read or write past the end stops at once, and the
// crash report can say which block was overrun and by how much; a block
// the host takes back becomes untouchable as a whole, and a touch of it is
// named too. Also the plug-in's memory the host is touching, for a crash
// inside the host's entry.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace simhost::check {

// What a read past the block's end is: a rule broken, as a write past it
// always is, or only a hazard (a record that a host may well follow with
// more of its own).
enum class GuardRead { Breach, Hazard };

class GuardedBlock {
public:
    // `size` bytes, the last one just before the guard page; zero-filled.
    GuardedBlock(std::size_t size, std::string_view label, GuardRead read = GuardRead::Breach);
    ~GuardedBlock();
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;
    GuardedBlock(GuardedBlock&&) = delete;
    GuardedBlock& operator=(GuardedBlock&&) = delete;

    [[nodiscard]] unsigned char* Data() const { return data_; }
    [[nodiscard]] std::size_t Size() const { return size_; }
    [[nodiscard]] bool Holds(const void* address) const;

    // No access to its bytes, until Restore; `why` ends the crash report's
    // "byte 3 of the 6 bytes of InputLine's reply, ...".
    void Revoke(std::string_view why);
    void Restore();
    // Its bytes readable only: a write stops at once, and `why` ends the
    // crash report's "byte 3 of the 6 bytes of InputLine's reply, ...".
    void ReadOnly(std::string_view why);
    [[nodiscard]] bool Revoked() const { return revoked_; }

private:
    void* base_ = nullptr;
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pages_ = 0;  // of data, before the guard
    bool revoked_ = false;
};

// While it lives, the host is reading or writing `size` bytes of the
// plug-in's at `start`, which the plug-in called `label`; one at a time.
class HostTouch {
public:
    HostTouch(const void* start, std::size_t size, const char* label);
    ~HostTouch();
    HostTouch(const HostTouch&) = delete;
    HostTouch& operator=(const HostTouch&) = delete;
    HostTouch(HostTouch&&) = delete;
    HostTouch& operator=(HostTouch&&) = delete;
};

// For an access violation at `address`: "3 bytes past the 255 bytes of the
// reply" when it fell in a live block's guard page, else empty; `read`
// receives how a read there is judged. Uses no heap, for the crash filter.
std::size_t DescribeGuardHit(std::uintptr_t address, char* text, std::size_t room, GuardRead& read);

// For an access violation at `address` inside the host's code: "gave entry
// 13 GetUserData a result buffer of which byte 41 of 63, at 0x..., is not
// accessible" when the host was touching that memory, else empty. No heap.
std::size_t DescribeHostTouch(std::uintptr_t address, char* text, std::size_t room);

// How many bytes from `address` on may be read, up to `most`, by the
// protection of the pages they lie in.
[[nodiscard]] std::size_t ReadableBytes(const void* address, std::size_t most);

}  // namespace simhost::check
