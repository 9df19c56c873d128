// Where the simulator shows things and reads what the user types.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace simhost {

class Terminal {
public:
    Terminal() = default;
    virtual ~Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    Terminal(Terminal&&) = delete;
    Terminal& operator=(Terminal&&) = delete;

    // UTF-8 text; "\n" ends a line.
    virtual void Write(std::string_view utf8) = 0;
    // One line as typed, in UTF-8 and without its line end; none at the end
    // of input.
    virtual std::optional<std::string> ReadLine() = 0;
    // Whether a person types the lines read, and so may be asked again.
    [[nodiscard]] virtual bool Typed() const = 0;
    // Whether what is typed already shows among what is written.
    [[nodiscard]] virtual bool Echoes() const = 0;
    // Whether the lines come decoded by a console that turns bytes it could
    // not decode into U+FFFD, so that U+FFFD stands for such bytes.
    [[nodiscard]] virtual bool Decodes() const { return false; }
    // One line about why the run stops or failed, apart from the output.
    virtual void Complain(std::string_view utf8) = 0;
};

}  // namespace simhost
