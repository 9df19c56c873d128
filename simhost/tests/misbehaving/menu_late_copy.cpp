// On the menu path only (the user types S, then a handle), the first reply
// is copied after the second InputLine, when the host has taken it back.
#include <cstring>

#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void Copy(std::array<char, 256>& line, const char* reply)
{
    std::strncpy(line.data(), reply != nullptr ? reply : "", line.size() - 1);
}

void ZV_STDCALL Menu(std::int32_t channel)
{
    if (!InTable(channel) || !Alive.at(static_cast<std::size_t>(channel))) {
        return;
    }
    const THostInterface& host = Records.at(static_cast<std::size_t>(channel));
    std::array<char, 256> line{};
    const char* choice = InputLine(host, "[S]end, [Q]uit: ");
    if (choice != nullptr && (choice[0] == 's' || choice[0] == 'S') && choice[1] == '\0') {
        const char* handle = InputLine(host, "to whom: ");
        Copy(line, choice);  // too late: the host took it back at the call above
        SendLine(host, line.data());
        Copy(line, handle);
    } else {
        Copy(line, choice);
    }
    SendLine(host, line.data());
}

}  // namespace

extern "C" const Misbehaviour Case{.call = &Menu};

}  // namespace misbehaving
