#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simhost/check/file/sha256.h"

namespace simhost::check::testing {
namespace {

// FIPS 180-2's examples and the NIST vectors of the same messages.
TEST(Sha256, KnownVectors)
{
    struct Case {
        std::string Message;
        const char* Digest;
    };
    const std::vector<Case> cases{
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message.substr(0, 20));
        EXPECT_EQ(Sha256Hex(c.Message), c.Digest);
    }
}

// Pieces of any size give the digest of the whole, across every place a
// block and the padding can split: a message of 55, 56 and 64 bytes needs
// one padding block or two.
TEST(Sha256, PiecesGiveTheWhole)
{
    for (const std::size_t length : {55U, 56U, 63U, 64U, 65U, 119U, 120U, 1000U}) {
        std::string message;
        for (std::size_t k = 0; k < length; ++k) {
            message += static_cast<char>('a' + k % 26);
        }
        for (const std::size_t piece : {1U, 3U, 64U, 100U}) {
            Sha256 sha;
            for (std::size_t at = 0; at < message.size(); at += piece) {
                sha.Add(std::string_view(message).substr(at, piece));
            }
            const std::array<std::uint8_t, 32> digest = sha.Finish();
            std::string hex;
            for (const std::uint8_t byte : digest) {
                static constexpr char digits[] = "0123456789abcdef";
                hex += digits[byte >> 4U];
                hex += digits[byte & 0xFU];
            }
            EXPECT_EQ(hex, Sha256Hex(message)) << length << " bytes in pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace simhost::check::testing
