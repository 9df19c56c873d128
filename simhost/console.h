// The terminal of a Windows console program. A console gets UTF-16 both
// ways, which shows Japanese whatever its code page; a pipe or a file gets
// UTF-8 bytes, with "\n" line ends. Under Wine a Linux line editor in front
// owns the terminal (the environment says so): its user types the lines
// read from the pipe, and it shows them.
#pragma once

#include <windows.h>

#include "terminal.h"

namespace simhost {

class ConsoleTerminal final : public Terminal {
public:
    ConsoleTerminal();
    ~ConsoleTerminal() override = default;
    ConsoleTerminal(const ConsoleTerminal&) = delete;
    ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;
    ConsoleTerminal(ConsoleTerminal&&) = delete;
    ConsoleTerminal& operator=(ConsoleTerminal&&) = delete;

    void Write(std::string_view utf8) override;
    std::optional<std::string> ReadLine() override;
    [[nodiscard]] bool Typed() const override { return inputIsConsole_ || lineEditor_; }
    [[nodiscard]] bool Echoes() const override { return (inputIsConsole_ && outputIsConsole_) || lineEditor_; }
    [[nodiscard]] bool Decodes() const override { return inputIsConsole_; }
    void Complain(std::string_view utf8) override;

private:
    std::optional<std::string> ReadConsoleLine();
    std::optional<std::string> ReadPipedLine();

    HANDLE input_;
    HANDLE output_;
    HANDLE error_;
    bool inputIsConsole_;
    bool outputIsConsole_;
    bool errorIsConsole_;
    bool lineEditor_;
};

}  // namespace simhost
