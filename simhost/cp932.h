// Texts cross to the plug-in in code page 932 and are shown to people in
// UTF-8. The conversions are Windows' own, with code page 932 named
// explicitly, so what is accepted here is what a Japanese Windows accepts;
// only arguments that Windows 2000 takes, every check made by reading back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace simhost {

// The code page 932 bytes of a UTF-8 text. A character without an exact
// code page 932 form is refused by name, never replaced by a look-alike or
// a question mark: ¥ must not arrive as a backslash; where code page 932
// has a look-alike of its own (～ for 〜), that one is named. Control characters
// are refused too: the simulator shows every text it takes.
[[nodiscard]] Result<std::string> ToCp932(std::string_view utf8);

// UTF-8 for code page 932 bytes; a byte sequence that is no character
// becomes U+FFFD, so whatever the plug-in sends can be shown.
[[nodiscard]] std::string Cp932ToUtf8(std::string_view cp932);
// Where the first byte sequence that is no character starts, if any.
[[nodiscard]] std::optional<std::size_t> FirstBrokenCp932Byte(std::string_view cp932);

// Whether Windows takes the bytes as code page 932 text, as a host does
// (MultiByteToWideChar refusing invalid characters); an empty text is.
[[nodiscard]] bool IsCp932(std::string_view bytes);

// Between UTF-8 and the UTF-16 of the console and the command line. Input
// that is not UTF-8 (or not UTF-16) gives an empty result and `valid` false.
[[nodiscard]] std::wstring Utf8ToUtf16(std::string_view utf8, bool& valid);
[[nodiscard]] std::string Utf16ToUtf8(std::wstring_view utf16, bool& valid);

// The bytes of a text in the given Windows code page (932, 1252, 65001 for
// UTF-8, ...), when every character has an exact form there; nothing for
// an empty text or one that does not read back the same.
[[nodiscard]] std::optional<std::string> ToCodePage(std::wstring_view utf16, unsigned codePage);

// The first byte of a double-byte character of code page 932.
[[nodiscard]] bool IsLeadByte(unsigned char byte);

// C0 and C1 control characters and DEL.
[[nodiscard]] bool IsControl(char32_t character);

// One character named for a person: "😀 (U+1F600)", "U+001B (ESC, escape)".
[[nodiscard]] std::string NameCharacter(char32_t character);

// A text of the user's as a message quotes it: a long one cut after its
// first 40 characters, so that a line stays a line, with its length said,
// and control characters in caret form (ESC as ^[), so that quoting a text
// refused for one does not do what it was refused for.
[[nodiscard]] std::string QuotedText(std::string_view utf8);

}  // namespace simhost
