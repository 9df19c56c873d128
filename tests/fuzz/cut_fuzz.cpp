// Cuts of arbitrary bytes: never longer than the limit, never splitting a
// double-byte character, never shorter than needed, whole when it fits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "telegram/cp932_text.h"

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Character boundaries found from the start, independently of CutLength.
bool IsBoundary(std::string_view text, std::size_t at)
{
    std::size_t i = 0;
    while (i < at) {
        i += quobrell::IsLeadByte(text[i]) ? 2 : 1;
    }
    return i == at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t limit = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::size_t kept = quobrell::CutLength(text, limit);
    if (text.size() <= limit) {
        Require(kept == text.size());
    } else {
        Require(kept <= limit);
        Require(IsBoundary(text, kept));
        Require(kept + 1 >= limit);  // at most the lead byte of one character is dropped
    }

    quobrell::TCText<100> buffer(text);
    Require(buffer.View() == text.substr(0, quobrell::CutLength(text, 100)));
    Require(buffer.CStr()[buffer.View().size()] == '\0');
    return 0;
}
