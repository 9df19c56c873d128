// Cuts of arbitrary bytes: never longer than the limit, never splitting a
// double-byte character, never shorter than needed, whole when it fits.
#include <array>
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

// Code page 932's lead bytes, a table of this oracle's own: a wrong range
// in the plug-in must not be able to agree with itself here.
struct TLeadRange {
    unsigned char First;
    unsigned char Last;
};
constexpr TLeadRange LeadRanges[] = {{0x81, 0x9F}, {0xE0, 0xFC}};

constexpr std::array<bool, 256> MakeLeadTable()
{
    std::array<bool, 256> table{};
    for (const TLeadRange& range : LeadRanges) {
        for (unsigned b = range.First; b <= range.Last; ++b) {
            table[b] = true;
        }
    }
    return table;
}
constexpr std::array<bool, 256> LeadTable = MakeLeadTable();
static_assert(LeadTable[0x81] && LeadTable[0x9F] && LeadTable[0xE0] && LeadTable[0xFC]);
static_assert(!LeadTable[0x80] && !LeadTable[0xA0] && !LeadTable[0xDF] && !LeadTable[0xFD]);

// Character boundaries found from the start, independently of CutLength.
bool IsBoundary(std::string_view text, std::size_t at)
{
    std::size_t i = 0;
    while (i < at) {
        i += LeadTable[static_cast<unsigned char>(text[i])] ? 2 : 1;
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
