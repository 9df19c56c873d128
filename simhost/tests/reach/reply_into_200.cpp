// Copies the reply into a buffer of 200 bytes: a reply of 200 bytes or
// more runs over its frame, the return address included.
#include <array>
#include <cstring>

#include "plugin_base.h"

namespace {

__attribute__((noinline)) void Echo(const reach::THostInterface& host, const char* reply)
{
    std::array<char, 200> line;  // NOLINT(cppcoreguidelines-pro-type-member-init): the copy fills it
    std::strcpy(line.data(), reply);  // NOLINT(clang-analyzer-security.insecureAPI.strcpy): the fault shown
    reach::SendLine(host, line.data());
}

void Replies(std::int32_t channel)
{
    if (!reach::InTable(channel) || !reach::Alive.at(static_cast<std::size_t>(channel))) {
        return;
    }
    const reach::THostInterface& host = reach::Records.at(static_cast<std::size_t>(channel));
    const char* reply = reach::InputLine(host, "?");
    if (reply != nullptr && std::strlen(reply) < 256) {
        Echo(host, reply);
    }
}

}  // namespace

const reach::Hooks reach::CaseHooks{.Call = &Replies};
