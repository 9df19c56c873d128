// Cuts of arbitrary bytes: never longer than the limit, never splitting a
// double-byte character, never shorter than needed, whole when it fits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "telegram/cp932_text.h"
#include "telegram/plug_interface.h"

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

void CheckCut(std::string_view text, std::size_t limit)
{
    const std::size_t kept = quobrell::CutLength(text, limit);
    if (text.size() <= limit) {
        Require(kept == text.size());
    } else {
        Require(kept <= limit);
        Require(IsBoundary(text, kept));
        Require(kept + 1 >= limit);  // at most the lead byte of one character is dropped
    }
}

// The buffers the plug-in cuts into, at the plug-in's own limits.
template <std::size_t Capacity>
void CheckBuffer(std::string_view text)
{
    quobrell::TCText<Capacity> buffer(text);
    Require(buffer.View() == text.substr(0, quobrell::CutLength(text, Capacity)));
    Require(buffer.CStr()[buffer.View().size()] == '\0');
}

void CheckBuffers(std::string_view text)
{
    CheckBuffer<quobrell::TPlugInterface::MessageLimit>(text);
    CheckBuffer<quobrell::TPlugInterface::LineLimit>(text);
}

}  // namespace

// Before any fuzzed input, one that reaches each limit the plug-in cuts
// to: a byte over it, and a character across it.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    for (const std::size_t limit : {quobrell::TPlugInterface::MessageLimit, quobrell::TPlugInterface::LineLimit}) {
        for (const std::string& text : {std::string(limit + 1, 'x'), std::string(limit - 1, 'x') + "\x82\xa0"}) {
            CheckCut(text, limit);
            Require(quobrell::CutLength(text, limit) == limit || text.back() == '\xa0');
            CheckBuffers(text);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t limit = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    CheckCut(text, limit);
    CheckBuffers(text);
    return 0;
}
