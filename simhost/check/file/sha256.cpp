#include "simhost/check/file/sha256.h"

#include <algorithm>

namespace simhost::check {

namespace {

constexpr std::array<std::uint32_t, 64> RoundConstants{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<std::uint32_t, 8> InitialState{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::uint32_t Rotate(std::uint32_t x, unsigned n)
{
    return (x >> n) | (x << (32U - n));
}

}  // namespace

Sha256::Sha256() : state_(InitialState) {}

void Sha256::Block(const std::uint8_t* block)
{
    std::array<std::uint32_t, 64> w{};
    for (std::size_t t = 0; t < 16; ++t) {
        w.at(t) = static_cast<std::uint32_t>(block[4 * t]) << 24U | static_cast<std::uint32_t>(block[4 * t + 1]) << 16U |
                  static_cast<std::uint32_t>(block[4 * t + 2]) << 8U | static_cast<std::uint32_t>(block[4 * t + 3]);
    }
    for (std::size_t t = 16; t < 64; ++t) {
        const std::uint32_t s0 = Rotate(w.at(t - 15), 7) ^ Rotate(w.at(t - 15), 18) ^ (w.at(t - 15) >> 3U);
        const std::uint32_t s1 = Rotate(w.at(t - 2), 17) ^ Rotate(w.at(t - 2), 19) ^ (w.at(t - 2) >> 10U);
        w.at(t) = w.at(t - 16) + s0 + w.at(t - 7) + s1;
    }
    auto [a, b, c, d, e, f, g, h] = state_;
    for (std::size_t t = 0; t < 64; ++t) {
        const std::uint32_t sum1 = Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t first = h + sum1 + choice + RoundConstants.at(t) + w.at(t);
        const std::uint32_t sum0 = Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t second = sum0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + first;
        d = c;
        c = b;
        b = a;
        a = first + second;
    }
    const std::array<std::uint32_t, 8> worked{a, b, c, d, e, f, g, h};
    for (std::size_t k = 0; k < state_.size(); ++k) {
        state_.at(k) += worked.at(k);
    }
}

void Sha256::Add(std::string_view bytes)
{
    totalBytes_ += bytes.size();
    while (!bytes.empty()) {
        const std::size_t taken = std::min(bytes.size(), pending_.size() - pendingBytes_);
        std::copy_n(bytes.begin(), taken, pending_.begin() + static_cast<std::ptrdiff_t>(pendingBytes_));
        pendingBytes_ += taken;
        bytes.remove_prefix(taken);
        if (pendingBytes_ == pending_.size()) {
            Block(pending_.data());
            pendingBytes_ = 0;
        }
    }
}

std::array<std::uint8_t, 32> Sha256::Finish()
{
    const std::uint64_t bits = totalBytes_ * 8;
    // A one bit, zeros up to 8 bytes before a block's end, the length.
    std::string padding(1, '\x80');
    padding.append((pendingBytes_ < 56 ? 55 : 119) - pendingBytes_, '\0');
    for (unsigned k = 8; k-- > 0;) {
        padding += static_cast<char>((bits >> (8U * k)) & 0xFFU);
    }
    Add(padding);
    std::array<std::uint8_t, 32> digest{};
    for (std::size_t k = 0; k < digest.size(); ++k) {
        digest.at(k) = static_cast<std::uint8_t>(state_.at(k / 4) >> (24U - 8U * (k % 4)));
    }
    return digest;
}

std::string Sha256Hex(std::string_view bytes)
{
    Sha256 sha;
    sha.Add(bytes);
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : sha.Finish()) {
        hex += digits[byte >> 4U];
        hex += digits[byte & 0xFU];
    }
    return hex;
}

}  // namespace simhost::check
