#include "simhost/check/report/fitting_mends.h"

#include <algorithm>
#include <array>
#include <utility>

namespace simhost::check {

namespace {

// What a reason says, and the mend that fits it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> Mends{{
    {"of InputLine's reply, taken back", "copy the reply before the next host call: until then it is the host's"},
    {"is InputLine's reply, taken back", "copy the reply before the next host call: until then it is the host's"},
    {"removed 8 bytes of arguments, not 804",
     "take the record by value, as it comes: no const or var before Host in Pascal, THostInterface itself in C, "
     "not a pointer to it"},
    {"IsCalled returned 255", "a one-byte result: 0 or 1, in a Byte (not LongBool, whose True is -1)"},
    {"a counted string of", "a counted string: copy its count bytes, then end the copy with a NUL"},
    {"lies in the caller's stack", "return a text in static storage, never the address of a local array"},
    {"'s text is empty",
     "give the text its characters in a constant: a C++ global's constructor never runs without the C runtime"},
    {"its start-up crashed", "make the DLL's start-up succeed: DllMain, and the constructors the runtime runs "
                             "there, must return without crashing (check the build: flipped bytes, a CPU's "
                             "instruction the machine lacks)"},
    {"its start-up (DllMain", "make DllMain return TRUE, and every constructor the runtime runs there succeed"},
    {"a DLL it imports was not found",
     "ship that DLL beside the host's program, or build without it (link its code in statically)"},
    {"ends inside a double-byte character",
     "cut a text only where a character ends: step over both bytes of a double-byte character"},
}};

}  // namespace

std::optional<std::string_view> FittingMend(std::string_view reason)
{
    const auto* found =
        std::find_if(Mends.begin(), Mends.end(),
                     [&](const auto& mend) { return reason.find(mend.first) != std::string_view::npos; });
    return found == Mends.end() ? std::nullopt : std::optional<std::string_view>(found->second);
}

}  // namespace simhost::check
