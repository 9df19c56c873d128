// On the menu path only (the user types S, then a handle), the first reply
// is copied after the second InputLine, when the host has taken it back.
#include <array>
#include <cstring>

#include "plugin_base.h"

namespace {

void Copy(std::array<char, 256>& line, const char* reply)
{
    std::strncpy(line.data(), reply != nullptr ? reply : "", line.size() - 1);
}

void Menu(std::int32_t channel)
{
    if (!reach::InTable(channel)) {
        return;
    }
    const reach::THostInterface& host = reach::Records.at(static_cast<std::size_t>(channel));
    std::array<char, 256> line{};
    const char* choice = reach::InputLine(host, "[S]end, [Q]uit: ");
    if (choice != nullptr && (choice[0] == 's' || choice[0] == 'S') && choice[1] == '\0') {
        const char* handle = reach::InputLine(host, "to whom: ");
        Copy(line, choice);  // too late: the host took it back at the call above
        reach::SendLine(host, line.data());
        Copy(line, handle);
    } else {
        Copy(line, choice);
    }
    reach::SendLine(host, line.data());
}

}  // namespace

const reach::Hooks reach::CaseHooks{.Call = &Menu};
