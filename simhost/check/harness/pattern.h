// The bytes a plug-in must not take as text, filled with a pattern the
// checker knows again, varied by check: the bytes after each counted
// string's count and those the plug-in never reads. A host does not pad
// with NULs, so a text handed back that holds them shows a read past a
// count, and which field was so read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simhost::check {

// Half-width katakana, 0xA1..0xDF: each a whole character of code page
// 932, none NUL nor 0x5C, so that a text holding them is still valid and
// the pattern is what is said about it.
class FillPattern {
public:
    explicit FillPattern(std::string_view check);
    // Byte k of the fill of field `field`.
    [[nodiscard]] char At(std::size_t field, std::size_t k) const;
    void Fill(char* bytes, std::size_t size, std::size_t field) const;

private:
    std::uint32_t base_ = 0;
};

// The filled fields handed to the plug-in, each with its text and the
// bytes a read past its count meets first.
class FilledFields {
public:
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a field's name, then its bytes
    void Add(std::string name, std::string_view text, std::string_view after);
    // The first field a text holds past its count: "the Handle of channel
    // 3's user data (count 4)"; nothing when none.
    [[nodiscard]] std::optional<std::string> ReadPast(std::string_view text) const;
    void Clear() { fields_.clear(); }

private:
    struct Field {
        std::string Name;
        std::string Text;   // the count's bytes
        std::string After;  // what follows them, as far as it tells
    };
    std::vector<Field> fields_;
};

}  // namespace simhost::check
