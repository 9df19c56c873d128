// A plug-in that breaks one of the host's rules, chosen when it is built,
// to show that the simulator catches it and says what happened.
#include <cstdint>
#include <cstring>

#include "boundary/host_records.h"

namespace {

// Kept from Create for Call, as a plug-in must.
quobrell::THostInterface Host{};  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

template <typename Proc>
[[maybe_unused]] Proc EntryProc(std::size_t entry)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-constant-array-index)
    return reinterpret_cast<Proc>(Host.Callbacks[entry].Proc);
}

[[maybe_unused]] std::uint32_t ContextOf(std::size_t entry)
{
    return Host.Callbacks[entry].Context;  // NOLINT(cppcoreguidelines-pro-bounds-constant-array-index)
}

}  // namespace

extern "C" {

std::uint8_t QUOBRELL_STDCALL IsCalled()
{
    return 0;
}

void QUOBRELL_STDCALL Setup() {}

const char* QUOBRELL_STDCALL Name()
{
    return "Misbehaving";
}

const char* QUOBRELL_STDCALL Information()
{
    return "Breaks a rule\r\non purpose";
}

void QUOBRELL_STDCALL InstallInformation(quobrell::TInstallInformation* record)
{
#ifdef MISBEHAVE_INSTALL_OVERRUN
    constexpr std::size_t oneTooMany = 1;
#else
    constexpr std::size_t oneTooMany = 0;
#endif
    std::memset(record, 0, sizeof *record + oneTooMany);
}

void* QUOBRELL_STDCALL Create(std::int32_t /*channel*/, quobrell::THostInterface host)
{
    Host = host;
#ifdef MISBEHAVE_NO_INSTANCE
    return nullptr;
#else
    return &Host;
#endif
}

void QUOBRELL_STDCALL Free(std::int32_t /*channel*/) {}

void QUOBRELL_STDCALL Call([[maybe_unused]] std::int32_t channel)
{
#if defined(MISBEHAVE_CRASH)
    volatile std::int32_t* nowhere = nullptr;
    // cppcheck-suppress nullPointer ; the crash is the point
    *nowhere = channel;  // NOLINT(clang-analyzer-core.NullDereference): the crash is the point
#elif defined(MISBEHAVE_UNEXPECTED_ENTRY)
    using TwoArguments = void(QUOBRELL_STDCALL*)(std::uint32_t context, std::int32_t channel);
    EntryProc<TwoArguments>(5)(ContextOf(5), channel);
#elif defined(MISBEHAVE_WRONG_CONTEXT)
    namespace Entry = quobrell::Entry;
    EntryProc<quobrell::TSendLineProc>(Entry::SendLine)(ContextOf(Entry::InputLine), "mixed up");
    EntryProc<quobrell::TSendTelegramProc>(Entry::SendTelegram)(ContextOf(Entry::SendTelegram), 64, "me", "hi");
#endif
}

}  // extern "C"
