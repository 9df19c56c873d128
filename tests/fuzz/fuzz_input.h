// A fuzz input read from the front; bytes past its end read as zero, so
// every input, however short, makes a whole scenario.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quobrell::testing {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    [[nodiscard]] bool Empty() const { return at_ >= size_; }
    std::uint8_t Byte() { return Empty() ? 0 : data_[at_++]; }
    // An unsigned number of the given count of bytes, least significant first.
    std::uint32_t Little(int bytes)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        }
        return value;
    }
    void Bytes(void* out, std::size_t n)
    {
        auto* bytes = static_cast<std::uint8_t*>(out);
        for (std::size_t i = 0; i < n; ++i) {
            bytes[i] = Byte();
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace quobrell::testing
