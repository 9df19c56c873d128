// Bytes placed so that the byte after the last one is unreadable: a read
// past them faults at once, with or without a sanitizer.
#pragma once

#include <cstddef>
#include <string_view>

namespace quobrell::testing {

class GuardedBytes {
public:
    explicit GuardedBytes(std::string_view bytes);
    ~GuardedBytes();
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    GuardedBytes(GuardedBytes&&) = delete;
    GuardedBytes& operator=(GuardedBytes&&) = delete;

    [[nodiscard]] const char* Data() const { return data_; }

private:
    char* base_ = nullptr;
    std::size_t mapped_ = 0;
    const char* data_ = nullptr;
};

}  // namespace quobrell::testing
