// Each instance in pages of its own from VirtualAlloc, released in Free.
#include <windows.h>

#include <array>

#include "plugin_base.h"

namespace {

std::array<reach::THostInterface*, zelvane::InstanceCount> Pages{};  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void* InPages(std::int32_t channel, const reach::THostInterface& host)
{
    if (!reach::InTable(channel)) {
        return nullptr;
    }
    auto*& slot = Pages.at(static_cast<std::size_t>(channel));
    if (slot == nullptr) {
        slot = static_cast<reach::THostInterface*>(
            VirtualAlloc(nullptr, sizeof host, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (slot == nullptr) {
            return nullptr;
        }
    }
    *slot = host;
    reach::Records.at(static_cast<std::size_t>(channel)) = *slot;
    reach::Alive.at(static_cast<std::size_t>(channel)) = true;
    return slot;
}

void Released(std::int32_t channel)
{
    if (!reach::InTable(channel)) {
        return;
    }
    auto*& slot = Pages.at(static_cast<std::size_t>(channel));
    if (slot != nullptr) {
        VirtualFree(slot, 0, MEM_RELEASE);
        slot = nullptr;
    }
    reach::Alive.at(static_cast<std::size_t>(channel)) = false;
}

}  // namespace

const reach::Hooks reach::CaseHooks{.Create = &InPages, .Free = &Released};
