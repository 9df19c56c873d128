// What InputLine answers while a check runs: a set of replies that reaches
// the paths a board's users reach (nothing, a word, the names online, the
// digits and menu letters, texts at a buffer's every edge, double-byte
// ends), given one per InputLine call in turn, and an author's own.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace simhost::check {

// One reply: its bytes before the NUL, in code page 932, and what it is.
struct ReplyText {
    std::string Bytes;
    std::string What;
};

// The lengths of the long replies, before their NUL: both sides of the
// buffer sizes plug-ins pick, and the host's 255.
inline constexpr std::array<std::size_t, 8> LongReplyLengths{1, 100, 101, 199, 200, 201, 254, 255};

// The set for a board whose online users have these ids and handles
// (code page 932), the author's own replies after it. The plain word comes
// first, so that a single reply is what a shorter run gave.
[[nodiscard]] std::vector<ReplyText> ReplySet(const std::vector<std::string>& onlineNames,
                                              const std::vector<std::string>& own);

// The replies in turn, round again after the last.
class ReplyFeed {
public:
    explicit ReplyFeed(std::vector<ReplyText> replies);
    const ReplyText& Next();
    // Whether every reply has been given at least once.
    [[nodiscard]] bool AllGiven() const { return given_ >= replies_.size(); }
    [[nodiscard]] std::size_t Size() const { return replies_.size(); }

private:
    std::vector<ReplyText> replies_;
    std::size_t given_ = 0;
};

// A replies file's lines: LF or CR LF, an empty last line dropped, a UTF-8
// byte-order mark skipped; each line's bytes as they are.
[[nodiscard]] std::vector<std::string> ReplyLines(std::string_view file);

// Whether bytes are well-formed UTF-8 (no overlong form, no surrogate).
[[nodiscard]] bool IsUtf8(std::string_view bytes);

}  // namespace simhost::check
