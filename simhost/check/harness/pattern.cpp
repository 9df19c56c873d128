#include "simhost/check/harness/pattern.h"

#include <numeric>
#include <utility>

namespace simhost::check {

namespace {

constexpr unsigned First = 0xA1;
constexpr unsigned Span = 0xDF - 0xA1 + 1;
// As many bytes past a count as make a match no text of the plug-in's own
// would hold by chance.
constexpr std::size_t Telling = 2;

}  // namespace

// FNV-1a: a check's name gives the same fill on every run.
FillPattern::FillPattern(std::string_view check)
    : base_(std::accumulate(check.begin(), check.end(), 0x811C9DC5U, [](std::uint32_t hash, char c) {
          return (hash ^ static_cast<unsigned char>(c)) * 0x01000193U;
      }))
{
}

char FillPattern::At(std::size_t field, std::size_t k) const
{
    // Successive bytes differ, so that a run of one byte is no fill.
    const auto step = static_cast<std::uint32_t>(7 + field % 11);
    const std::uint32_t value = (base_ >> 8U) + static_cast<std::uint32_t>(field) * 13U + static_cast<std::uint32_t>(k) * step;
    return static_cast<char>(First + value % Span);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the bytes, then whose fill
void FillPattern::Fill(char* bytes, std::size_t size, std::size_t field) const
{
    for (std::size_t k = 0; k < size; ++k) {
        bytes[k] = At(field, k);  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    }
}

void FilledFields::Add(std::string name, std::string_view text, std::string_view after)
{
    fields_.push_back({std::move(name), std::string(text), std::string(after.substr(0, Telling))});
}

std::optional<std::string> FilledFields::ReadPast(std::string_view text) const
{
    for (const Field& field : fields_) {
        if (field.After.empty()) {
            continue;
        }
        const std::string read = field.Text + field.After;
        if (text.find(read) != std::string_view::npos) {
            return field.Name + " (count " + std::to_string(field.Text.size()) + ")";
        }
    }
    return std::nullopt;
}

}  // namespace simhost::check
