#include "line_editor.h"

namespace simhost::serve {

namespace {

constexpr char Bell = '\a';

bool IsControlCharacter(Charset charset, std::string_view character)
{
    const auto first = static_cast<unsigned char>(character[0]);
    if (first < 0x20 || first == 0x7F) {
        return true;
    }
    if (charset == Charset::Utf8) {
        const std::optional<char32_t> c = DecodeUtf8(character);
        return !c.has_value() || (*c >= 0x80 && *c <= 0x9F);
    }
    return false;
}

}  // namespace

LineEditor::LineEditor(Charset charset, std::size_t limit) : charset_(charset), limit_(limit) {}

void LineEditor::SetCharset(Charset charset)
{
    charset_ = charset;
    line_.clear();
    pending_.clear();
    cp932Length_ = 0;
}

// At most: a character of more than one byte is at most two in code page
// 932, so the reply can never be cut.
std::size_t LineEditor::Cp932Bytes(std::string_view character) const
{
    return charset_ == Charset::Cp932 || character.size() == 1 ? character.size() : 2;
}

std::string LineEditor::Type(unsigned char byte)
{
    if (pending_.empty()) {
        if (CharacterLength(charset_, byte) == 0) {
            return {Bell};
        }
    } else if (!ContinuesCharacter(charset_, static_cast<unsigned char>(pending_[0]), pending_.size(), byte)) {
        pending_.clear();
        return {Bell};
    }
    pending_ += static_cast<char>(byte);
    if (pending_.size() < CharacterLength(charset_, static_cast<unsigned char>(pending_[0]))) {
        return {};
    }
    std::string character;
    character.swap(pending_);
    if (IsControlCharacter(charset_, character) || cp932Length_ + Cp932Bytes(character) > limit_) {
        return {Bell};
    }
    cp932Length_ += Cp932Bytes(character);
    line_ += character;
    return character;
}

std::string LineEditor::Erase()
{
    pending_.clear();
    if (line_.empty()) {
        return {};
    }
    // Where the last character starts: UTF-8 marks its continuation bytes;
    // code page 932 is read from the start, a trail byte may look like a
    // lead.
    std::size_t start = 0;
    if (charset_ == Charset::Utf8) {
        start = line_.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(line_[start]) & 0xC0) == 0x80) {
            --start;
        }
    } else {
        for (std::size_t at = 0; at < line_.size();) {
            start = at;
            at += CharacterLength(charset_, static_cast<unsigned char>(line_[at]));
        }
    }
    const std::string character = line_.substr(start);
    line_.erase(start);
    cp932Length_ -= Cp932Bytes(character);
    const unsigned columns = CharacterColumns(charset_, character);
    return std::string(columns, '\b') + std::string(columns, ' ') + std::string(columns, '\b');
}

std::string LineEditor::Enter(std::string& line)
{
    line.swap(line_);
    line_.clear();
    pending_.clear();
    cp932Length_ = 0;
    return "\r\n";
}

std::string LineEditor::Above(std::string_view text, std::string_view prompt) const
{
    return std::string(ProbeCleanup()) + std::string(text) + std::string(prompt) + line_;
}

}  // namespace simhost::serve
