#include "exports.h"

#include <algorithm>
#include <array>

#include "../telegram/plug_interface.h"
#include "texts.h"

namespace quobrell {

namespace {

// Each slot is the sole owner of its instance. Plain pointers, not smart
// ones: instances still alive when the library is detached are left alone,
// as the host expects, instead of being destroyed by a static destructor.
// The one piece of state the exports share, hence global.
std::array<TPlugInterface*, InstanceCount> Instances{};  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

TPlugInterface** SlotFor(std::int32_t channel) noexcept
{
    if (channel < 0 || channel >= InstanceCount) {
        return nullptr;
    }
    return &Instances[static_cast<std::size_t>(channel)];
}

template <std::size_t Capacity>
void WriteCounted(TCountedString<Capacity>& field, std::string_view text) noexcept
{
    field.Length = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        field.Text[i] = text[i];
    }
}

}  // namespace

void EmptyInstances() noexcept
{
    Instances.fill(nullptr);
}

}  // namespace quobrell

using namespace quobrell;

extern "C" {

std::uint8_t QUOBRELL_STDCALL IsCalled()
{
    const bool any = std::any_of(Instances.begin(), Instances.end(),
                                 [](const TPlugInterface* instance) { return instance != nullptr; });
    return any ? 1 : 0;
}

void QUOBRELL_STDCALL Call(std::int32_t channel)
{
    TPlugInterface** slot = SlotFor(channel);
    if (slot != nullptr && *slot != nullptr) {
        (*slot)->Execute();
    }
}

void QUOBRELL_STDCALL Free(std::int32_t channel)
{
    TPlugInterface** slot = SlotFor(channel);
    if (slot == nullptr || *slot == nullptr) {
        ShowStopError(texts::StrayFreeText, texts::StrayFreeCaption);
        return;
    }
    delete *slot;  // NOLINT(cppcoreguidelines-owning-memory): the slot owns it
    *slot = nullptr;
}

TPlugInterface* QUOBRELL_STDCALL Create(std::int32_t channel, THostInterface host)
{
    TPlugInterface** slot = SlotFor(channel);
    if (slot == nullptr) {
        return nullptr;
    }
    std::unique_ptr<TPlugInterface> made = NewPlugInterface(channel, host);
    if (made == nullptr) {
        return nullptr;
    }
    // The slot changes only now that the new instance is complete; the one
    // it displaces has no other owner.
    delete *slot;  // NOLINT(cppcoreguidelines-owning-memory): the slot owns it
    *slot = made.release();
    return *slot;
}

void QUOBRELL_STDCALL Setup() {}

const char* QUOBRELL_STDCALL Information()
{
    return texts::InformationText;
}

const char* QUOBRELL_STDCALL Name()
{
    return texts::PlugInName;
}

void QUOBRELL_STDCALL InstallInformation(TInstallInformation* record)
{
    WriteCounted(record->Strings[0], "TC");
    for (std::size_t k = 1; k < std::size(record->Strings); ++k) {
        WriteCounted(record->Strings[k], "");
    }
}

}  // extern "C"
