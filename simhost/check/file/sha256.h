// SHA-256 (FIPS 180-4) of our own: CryptoAPI has it only from Windows XP
// SP3 on, and the checker names the file it checked by its digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace simhost::check {

class Sha256 {
public:
    Sha256();
    void Add(std::string_view bytes);
    // The digest of everything added; the object is spent after it.
    [[nodiscard]] std::array<std::uint8_t, 32> Finish();

private:
    void Block(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_{};
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pendingBytes_ = 0;
    std::uint64_t totalBytes_ = 0;
};

// The digest of `bytes` in lower-case hex, as sha256sum prints it.
[[nodiscard]] std::string Sha256Hex(std::string_view bytes);

}  // namespace simhost::check
