// The two charsets a board's terminal may speak, how one is told from the
// other, and what a character of each looks like on the wire. Plain C++:
// the conversions themselves are Windows' (simhost/cp932.h), at the edge.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace simhost::serve {

enum class Charset : std::uint8_t { Utf8, Cp932 };

[[nodiscard]] std::string CharsetName(Charset charset);
// "utf-8", "cp932" (or "shift_jis", "sjis"), any case; nothing otherwise.
[[nodiscard]] std::optional<Charset> ParseCharset(std::string_view name);

// A terminal type that names its charset ("kterm-sjis", "xterm-utf8").
[[nodiscard]] std::optional<Charset> CharsetFromTerminalType(std::string_view type);

// The probe sent after the opening: to column 1, a zero-width space in
// UTF-8, then a request for the cursor's position. A UTF-8 terminal
// stays in column 1; a code page 932 one reads a double-width character.
[[nodiscard]] std::string_view ProbeBytes();
// What clears the probe's traces from the line.
[[nodiscard]] std::string_view ProbeCleanup();

// Finds the answer to the cursor-position request (ESC [ row ; col R) in
// the bytes typed before the charset is known; other bytes are dropped.
class ProbeReader {
public:
    // The charset the answer tells, once it is complete.
    std::optional<Charset> Feed(unsigned char byte);

private:
    static constexpr unsigned Limit = 9999;
    enum class State : std::uint8_t { Idle, Escape, Row, Column };
    State state_ = State::Idle;
    unsigned number_ = 0;
};

// The bytes of one character of the charset, as far as a reader can tell
// from its first byte: 0 for a byte that starts none.
[[nodiscard]] std::size_t CharacterLength(Charset charset, unsigned char first);
// Whether `byte` may follow as byte `index` (1 on) of a character that
// starts with `first`.
[[nodiscard]] bool ContinuesCharacter(Charset charset, unsigned char first, std::size_t index, unsigned char byte);
// The code point of a whole UTF-8 character; nothing for an overlong form,
// a surrogate or a value past U+10FFFF.
[[nodiscard]] std::optional<char32_t> DecodeUtf8(std::string_view character);
// Columns a whole character takes on a terminal of the charset.
[[nodiscard]] unsigned CharacterColumns(Charset charset, std::string_view character);

}  // namespace simhost::serve
