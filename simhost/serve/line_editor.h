// The line a user types at the board, edited on the server: each byte is
// echoed when it makes a whole character of the connection's charset, a
// backspace takes back one whole character, the line is bounded, and a
// text that arrives meanwhile is shown above it and the line redrawn.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "charset.h"

namespace simhost::serve {

class LineEditor {
public:
    // The most code page 932 bytes a line may come to: a host's reply.
    static constexpr std::size_t DefaultLimit = 255;

    explicit LineEditor(Charset charset, std::size_t limit = DefaultLimit);

    void SetCharset(Charset charset);
    [[nodiscard]] Charset GetCharset() const { return charset_; }

    // Each returns what to send back to the terminal.
    [[nodiscard]] std::string Type(unsigned char byte);
    [[nodiscard]] std::string Erase();
    // The line typed (in the connection's charset) goes to `line`; the
    // editor starts a new one.
    [[nodiscard]] std::string Enter(std::string& line);

    // `text` (lines already in the connection's charset, each ending
    // "\r\n") above the prompt and the line being typed, redrawn.
    [[nodiscard]] std::string Above(std::string_view text, std::string_view prompt) const;

    [[nodiscard]] const std::string& Line() const { return line_; }

private:
    [[nodiscard]] std::size_t Cp932Bytes(std::string_view character) const;

    Charset charset_;
    std::size_t limit_;
    std::string line_;
    std::size_t cp932Length_ = 0;  // what line_ comes to in code page 932, at most
    std::string pending_;          // the start of a character
};

}  // namespace simhost::serve
