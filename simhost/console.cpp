#include "console.h"

#include <array>

#include "cp932.h"
#include "files.h"
#include "messages.h"
#include "options.h"

namespace simhost {

namespace {

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != FALSE;
}

// False, with the system's error kept, when the text could not be written.
bool WriteTo(HANDLE handle, bool console, std::string_view utf8)
{
    if (console) {
        bool valid = false;
        std::wstring text;
        for (const wchar_t c : Utf8ToUtf16(utf8, valid)) {
            if (c == L'\n') {
                text += L'\r';
            }
            text += c;
        }
        for (std::wstring_view rest = text; !rest.empty();) {
            DWORD written = 0;
            if (WriteConsoleW(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) == FALSE ||
                written == 0) {
                return false;
            }
            rest.remove_prefix(written);
        }
        return true;
    }
    for (std::string_view rest = utf8; !rest.empty();) {
        DWORD written = 0;
        if (WriteFile(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) == FALSE ||
            written == 0) {
            return false;
        }
        rest.remove_prefix(written);
    }
    return true;
}

// Set by the Linux front end that gives a terminal's user a line editor
// and talks to this program through pipes.
bool HasLineEditor()
{
    std::array<wchar_t, 4> value{};
    const DWORD length = GetEnvironmentVariableW(L"SIMHOST_LINE_EDITOR", value.data(), static_cast<DWORD>(value.size()));
    return length == 1 && value[0] == L'1';
}

bool IsSurrogate(wchar_t unit, wchar_t first)
{
    return unit >= first && unit <= first + 0x3FF;
}

// Half of a surrogate pair is no character; it becomes U+FFFD, which code
// page 932 refuses by name.
void ReplaceBrokenSurrogates(std::wstring& text)
{
    constexpr wchar_t high = 0xD800;
    constexpr wchar_t low = 0xDC00;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (IsSurrogate(text[at], high) && at + 1 < text.size() && IsSurrogate(text[at + 1], low)) {
            ++at;
        } else if (IsSurrogate(text[at], high) || IsSurrogate(text[at], low)) {
            text[at] = L'\xFFFD';
        }
    }
}

// Ctrl+Z (Windows) or Ctrl+D (as a Unix terminal under Wine passes it) at
// the start of a line ends the input, as end of file does for a pipe.
bool IsEndOfInput(wchar_t first)
{
    return first == L'\x1A' || first == L'\x04';
}

}  // namespace

ConsoleTerminal::ConsoleTerminal()
    : input_(GetStdHandle(STD_INPUT_HANDLE)),
      output_(GetStdHandle(STD_OUTPUT_HANDLE)),
      error_(GetStdHandle(STD_ERROR_HANDLE)),
      inputIsConsole_(IsConsole(input_)),
      outputIsConsole_(IsConsole(output_)),
      errorIsConsole_(IsConsole(error_)),
      lineEditor_(!inputIsConsole_ && HasLineEditor())
{
}

void ConsoleTerminal::Write(std::string_view utf8)
{
    if (!WriteTo(output_, outputIsConsole_, utf8)) {
        // A record cut short must not pass for a completed run.
        Complain(Say(Text::CannotWrite, {SystemMessage(GetLastError())}));
        ExitProcess(RunFailed);
    }
}

void ConsoleTerminal::Complain(std::string_view utf8)
{
    (void)WriteTo(error_, errorIsConsole_, "simhost: " + std::string(utf8) + "\n");
}

std::optional<std::string> ConsoleTerminal::ReadLine()
{
    if (lineEditor_) {
        // The line editor takes what follows the last line end as the
        // prompt. A NUL is in no text shown: every text is NUL-ended.
        Write(std::string_view("\0", 1));
    }
    return inputIsConsole_ ? ReadConsoleLine() : ReadPipedLine();
}

std::optional<std::string> ConsoleTerminal::ReadConsoleLine()
{
    std::wstring line;
    std::array<wchar_t, 256> chunk{};
    for (;;) {
        DWORD read = 0;
        if (ReadConsoleW(input_, chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr) == FALSE ||
            read == 0) {
            break;
        }
        line.append(chunk.data(), read);
        if (line.back() == L'\n') {
            break;
        }
    }
    if (line.empty() || IsEndOfInput(line.front())) {
        return std::nullopt;
    }
    while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) {
        line.pop_back();
    }
    ReplaceBrokenSurrogates(line);
    bool valid = false;
    return Utf16ToUtf8(line, valid);
}

// Byte by byte, so that nothing after the line is taken from the pipe.
std::optional<std::string> ConsoleTerminal::ReadPipedLine()
{
    std::string line;
    bool any = false;
    for (;;) {
        char c = 0;
        DWORD read = 0;
        if (ReadFile(input_, &c, 1, &read, nullptr) == FALSE || read == 0) {
            break;
        }
        any = true;
        if (c == '\n') {
            break;
        }
        line += c;
    }
    if (!any) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

}  // namespace simhost
