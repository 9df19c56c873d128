// A command of the author's own, "/boom" or "ソフト", that crashes: only a
// reply the author adds reaches it.
#include <cstring>

#include "plugin_base.h"

namespace {

void Commands(std::int32_t channel)
{
    if (!reach::InTable(channel) || !reach::Alive.at(static_cast<std::size_t>(channel))) {
        return;
    }
    const reach::THostInterface& host = reach::Records.at(static_cast<std::size_t>(channel));
    const char* reply = reach::InputLine(host, "?");
    // "ソフト" in code page 932, 0x5C as its first trail byte.
    if (reply != nullptr && (std::strcmp(reply, "/boom") == 0 || std::strcmp(reply, "\x83\x5C\x83\x74\x83\x67") == 0)) {
        volatile int* nowhere = nullptr;
        // cppcheck-suppress nullPointer ; the crash is the point
        *nowhere = 1;  // NOLINT(clang-analyzer-core.NullDereference): the crash is the point
    }
    reach::SendLine(host, "ok");
}

}  // namespace

const reach::Hooks reach::CaseHooks{.Call = &Commands};
