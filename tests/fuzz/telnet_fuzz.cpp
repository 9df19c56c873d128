// The server's telnet parser and line editor on arbitrary bytes from a
// client, split into reads as the input says: every line the editor ends
// is whole characters of its charset within the bound, every reply is a
// bounded answer, and the echo never carries a control byte but the
// editor's own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "simhost/serve/line_editor.h"
#include "simhost/serve/telnet.h"

namespace {

using namespace simhost::serve;

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

constexpr std::size_t Limit = 16;

// Whole characters of the charset, no control among them.
void RequireWholeCharacters(Charset charset, std::string_view line)
{
    std::size_t cp932 = 0;
    for (std::size_t at = 0; at < line.size();) {
        const auto first = static_cast<unsigned char>(line[at]);
        const std::size_t length = CharacterLength(charset, first);
        Require(length > 0 && at + length <= line.size() && first >= 0x20 && first != 0x7F);
        if (charset == Charset::Utf8) {
            Require(DecodeUtf8(line.substr(at, length)).has_value());
        }
        cp932 += charset == Charset::Cp932 || length == 1 ? length : 2;
        at += length;
    }
    Require(cp932 <= Limit);
}

class Editing final : public TelnetSink {
public:
    explicit Editing(Charset charset) : editor(charset, Limit) {}
    void Data(unsigned char byte) override { Check(editor.Type(byte)); }
    void Enter() override
    {
        std::string line;
        Require(editor.Enter(line) == "\r\n");
        RequireWholeCharacters(editor.GetCharset(), line);
    }
    void Erase() override { Check(editor.Erase()); }
    void TerminalType(std::string_view name) override { Require(name.size() <= TelnetParser::TerminalTypeLimit); }
    void WindowSize(unsigned width, unsigned height) override { Require(width <= 0xFFFF && height <= 0xFFFF); }

    LineEditor editor;

private:
    void Check(const std::string& echo) const
    {
        for (const char c : echo) {
            const auto byte = static_cast<unsigned char>(c);
            Require(byte >= 0x20 || byte == '\a' || byte == '\b');
        }
        RequireWholeCharacters(editor.GetCharset(), editor.Line());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data), size);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    const auto control = static_cast<unsigned char>(input[0]);
    Editing editing((control & 1U) != 0 ? Charset::Cp932 : Charset::Utf8);
    const std::size_t step = 1 + (control >> 1U);
    TelnetParser parser;
    (void)parser.Opening();
    std::string_view rest = input.substr(1);
    while (!rest.empty()) {
        const std::string_view read = rest.substr(0, step);
        rest.remove_prefix(read.size());
        std::string reply;
        parser.Feed(read, editing, reply);
        // At most one answer of 3 bytes and one request of 6 per 3 bytes read.
        Require(reply.size() <= 3 * read.size() + 6);
        RequireWholeCharacters(editing.editor.GetCharset(), editing.editor.Line());
    }
    return 0;
}
