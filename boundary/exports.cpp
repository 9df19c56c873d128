#include "exports.h"

#include <algorithm>
#include <array>

#include "../telegram/plug_interface.h"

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

constexpr char PlugInName[] = "Quobrell";

// 【 名  称 】Quobrell Ver 1.00
// 【 機  能 】チャットに参加している方全員に電報を送ります
// 【 操  作 】メッセージを入力すると、チャット中の全員に届きます
constexpr char InformationText[] =
    "\x81\x79 \x96\xbc  \x8f\xcc \x81\x7a" "Quobrell Ver 1.00\r\n"
    "\x81\x79 \x8b\x40  \x94\x5c \x81\x7a"
    "\x83\x60\x83\x83\x83\x62\x83\x67\x82\xc9\x8e\x51\x89\xc1\x82\xb5\x82\xc4\x82\xa2\x82\xe9"
    "\x95\xfb\x91\x53\x88\xf5\x82\xc9\x93\x64\x95\xf1\x82\xf0\x91\x97\x82\xe8\x82\xdc\x82\xb7\r\n"
    "\x81\x79 \x91\x80  \x8d\xec \x81\x7a"
    "\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57\x82\xf0\x93\xfc\x97\xcd\x82\xb7\x82\xe9\x82\xc6"
    "\x81\x41\x83\x60\x83\x83\x83\x62\x83\x67\x92\x86\x82\xcc\x91\x53\x88\xf5\x82\xc9\x93\xcd"
    "\x82\xab\x82\xdc\x82\xb7";
static_assert(sizeof InformationText - 1 == 151);

// 内部エラー / Createされていないにも関わらずZelvaneからFreeされた
constexpr char StrayFreeText[] =
    "\x93\xe0\x95\x94\x83\x47\x83\x89\x81\x5b / Create"
    "\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xc8\x82\xa2\x82\xc9\x82\xe0\x8a\xd6\x82\xed\x82\xe7\x82\xb8"
    "Zelvane\x82\xa9\x82\xe7" "Free\x82\xb3\x82\xea\x82\xbd";
static_assert(sizeof StrayFreeText - 1 == 64);
constexpr char StrayFreeCaption[] = "Error";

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
        ShowStopError(StrayFreeText, StrayFreeCaption);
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
    return InformationText;
}

const char* QUOBRELL_STDCALL Name()
{
    return PlugInName;
}

void QUOBRELL_STDCALL InstallInformation(TInstallInformation* record)
{
    WriteCounted(record->Strings[0], "TC");
    for (std::size_t k = 1; k < std::size(record->Strings); ++k) {
        WriteCounted(record->Strings[k], "");
    }
}

}  // extern "C"
