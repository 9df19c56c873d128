#include "simhost/check/harness/stack_use.h"

#include <windows.h>

#include <array>
#include <cstring>

namespace simhost::check {

namespace {

constexpr unsigned char Fill = 0xCD;

// The lowest committed byte of this thread's stack. Windows commits the
// stack page by page below a guard page, and Wine all of it at once: only
// what is committed may be filled from below.
unsigned char* StackLimit()
{
    // NT_TIB's StackLimit, at FS:8 on every 32-bit Windows.
    unsigned char* limit = nullptr;
    asm volatile("movl %%fs:8, %0" : "=r"(limit));
    return limit;
}

}  // namespace

void StackWatch::Arm()
{
    unsigned char here = 0;
    unsigned char* top = &here;
    asm volatile("" : "+r"(top));
    unsigned char* const end = top - StackHazardBytes;
    unsigned char* const low = StackLimit();
    if (end <= low) {
        top_ = nullptr;
        return;
    }
    if (top != top_ || low != low_ || dirty_ == nullptr) {
        std::memset(low, Fill, static_cast<std::size_t>(end - low));
    } else if (dirty_ < filled_) {
        std::memset(dirty_, Fill, static_cast<std::size_t>(filled_ - dirty_));
    }
    top_ = top;
    low_ = low;
    filled_ = end;
    dirty_ = filled_;
}

std::size_t StackWatch::Reached()
{
    if (top_ == nullptr) {
        return 0;
    }
    // The stack grew past what was filled: that much was used.
    unsigned char* const low = StackLimit();
    if (low < low_) {
        dirty_ = nullptr;  // fill it all again next time
        return static_cast<std::size_t>(top_ - low);
    }
    // A page at a time first: most calls leave the whole band as filled.
    static const auto page = [] {
        std::array<unsigned char, 4096> bytes{};
        bytes.fill(Fill);
        return bytes;
    }();
    unsigned char* at = low_;
    while (at + page.size() <= filled_ && std::memcmp(at, page.data(), page.size()) == 0) {
        at += page.size();
    }
    while (at < filled_ && *at == Fill) {
        ++at;
    }
    if (at == filled_) {
        return 0;
    }
    dirty_ = at;
    return static_cast<std::size_t>(top_ - at);
}

}  // namespace simhost::check
