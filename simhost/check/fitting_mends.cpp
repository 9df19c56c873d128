#include "fitting_mends.h"

#include <algorithm>
#include <array>
#include <utility>

namespace simhost::check {

namespace {

// What a reason says, and the mend that fits it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> Mends{{
    {"of InputLine's reply, taken back", "copy the reply before the next host call: until then it is the host's"},
    {"is InputLine's reply, taken back", "copy the reply before the next host call: until then it is the host's"},
    {"removed 8 bytes of arguments, not 804",
     "take the record by value, as it comes: no const or var before Host in Pascal, THostInterface itself in C, "
     "not a pointer to it"},
    {"IsCalled returned 255", "a one-byte result: 0 or 1 (not LongBool or BOOL, whose true is -1)"},
    {"a counted string of", "a counted string: copy its count bytes, then end the copy with a NUL"},
    {"lies in the caller's stack", "return a text in static storage, never the address of a local array"},
    {"'s text is empty",
     "give the text its characters in a constant: a C++ global's constructor never runs without the C runtime"},
    {"ends inside a double-byte character",
     "cut a text only where a character ends: step over both bytes of a double-byte character"},
}};

}  // namespace

std::optional<std::string_view> FittingMend(std::string_view reason)
{
    const auto* found =
        std::find_if(Mends.begin(), Mends.end(), [&](const auto& mend) { return reason.find(mend.first) != reason.npos; });
    return found == Mends.end() ? std::nullopt : std::optional<std::string_view>(found->second);
}

}  // namespace simhost::check
