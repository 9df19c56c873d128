// A plug-in that keeps the host's rules unless one is broken on purpose,
// chosen by a MISBEHAVE_ switch when it is built, to show that the
// simulator's run and its checker catch each and say what happened.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "boundary/host_records.h"


namespace {

namespace Entry = quobrell::Entry;
using quobrell::THostInterface;

// One record per channel of the table, kept from Create for Call, as a
// plug-in must.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
std::array<THostInterface, quobrell::InstanceCount> Records{};
std::array<bool, quobrell::InstanceCount> Alive{};
[[maybe_unused]] bool Started = false;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

bool InTable(std::int32_t channel)
{
    return channel >= 0 && channel < quobrell::InstanceCount;
}

template <typename Proc>
Proc EntryProc(const THostInterface& host, std::size_t entry)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-constant-array-index)
    return reinterpret_cast<Proc>(host.Callbacks[entry].Proc);
}

std::uint32_t ContextOf(const THostInterface& host, std::size_t entry)
{
    return host.Callbacks[entry].Context;  // NOLINT(cppcoreguidelines-pro-bounds-constant-array-index)
}

void SendLine(const THostInterface& host, const char* text)
{
    EntryProc<quobrell::TSendLineProc>(host, Entry::SendLine)(ContextOf(host, Entry::SendLine), text);
}

[[maybe_unused]] void Crash(std::int32_t value)
{
    volatile std::int32_t* nowhere = nullptr;
    // cppcheck-suppress nullPointer ; the crash is the point
    *nowhere = value;  // NOLINT(clang-analyzer-core.NullDereference): the crash is the point
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"  // the overflow is the point
[[maybe_unused]] int Recurse(int depth)  // NOLINT(misc-no-recursion)
{
    std::array<char, 512> frame{};
    frame[0] = static_cast<char>(depth);
    asm volatile("" : : "r"(frame.data()) : "memory");  // the frame stays
    return Recurse(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

// A text of 5000 bytes with no NUL in it.
[[maybe_unused]] constexpr std::array<char, 5000> Unended = [] {
    std::array<char, 5000> text{};
    text.fill('A');
    return text;
}();

// The command: a greeting, the prompt, the scan, a telegram to everybody in
// the chat.
[[maybe_unused]] void Command(std::int32_t channel)
{
    const THostInterface& host = Records.at(static_cast<std::size_t>(channel));
#ifdef MISBEHAVE_TEXT_UNENDED
    SendLine(host, Unended.data());
#else
    SendLine(host, "hello");
#endif
#ifdef MISBEHAVE_AFTER_FREE
    // Greets the previous channel's user too, from a record kept after Free.
    if (channel > 0 && Records.at(static_cast<std::size_t>(channel - 1)).Callbacks[0].Proc != nullptr) {
        SendLine(Records.at(static_cast<std::size_t>(channel - 1)), "next");
    }
#endif
    const char* reply =
        EntryProc<quobrell::TInputLineProc>(host, Entry::InputLine)(ContextOf(host, Entry::InputLine), "?");
    std::array<char, 256> message{};
#ifdef MISBEHAVE_REPLY_NULL_CRASH
    std::size_t length = strnlen(reply, 255);  // a null reply crashes here
#elif defined(MISBEHAVE_REPLY_READ_PAST)
    // Looks one byte further than it keeps.
    std::size_t length = 0;
    while (reply != nullptr && length < 256 && reply[length] != '\0') {  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
        ++length;
    }
    length = length > 255 ? 255 : length;
#else
    std::size_t length = 0;
    while (reply != nullptr && length < 255 && reply[length] != '\0') {  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
        ++length;
    }
#endif
#ifdef MISBEHAVE_REPLY_EMPTY_EXITS
    if (reply != nullptr && length == 0) {
        ExitProcess(7);
    }
#endif
    if (reply != nullptr) {
        std::memcpy(message.data(), reply, length);
    }
    using IsOnlineWord = std::uint32_t(QUOBRELL_STDCALL*)(std::uint32_t context, std::int32_t channel);
#ifdef MISBEHAVE_CHANNEL_101
    constexpr std::int32_t last = 101;
#else
    constexpr std::int32_t last = quobrell::LastScannedChannel;
#endif
    int online = 0;
    int inChat = 0;
    [[maybe_unused]] int absent = 0;
    for (std::int32_t other = 0; other <= last; ++other) {
        const std::uint32_t answer = EntryProc<IsOnlineWord>(host, Entry::IsOnline)(ContextOf(host, Entry::IsOnline), other);
#ifdef MISBEHAVE_ONLINE_ALL_OF_EAX
        if (answer > 0xFF) {
            Crash(other);  // the whole of EAX taken as an index
        }
#endif
        absent += answer == 0 ? 1 : 0;
        if ((answer & 0xFFU) != 1) {
            continue;
        }
        ++online;
        quobrell::TUserData user{};
        EntryProc<quobrell::TGetUserDataProc>(host, Entry::GetUserData)(&user, ContextOf(host, Entry::GetUserData),
                                                                        other);
#ifdef MISBEHAVE_USER_DATA_COUNT
        // Trusts the count: a handle longer than its field ends the run.
        if (user.Handle.Length > 15) {
            Crash(other);
        }
#endif
        if (user.Activity.View() == "Chat") {
            ++inChat;
            EntryProc<quobrell::TSendTelegramProc>(host, Entry::SendTelegram)(ContextOf(host, Entry::SendTelegram),
                                                                              other, "me", message.data());
        }
    }
#ifdef MISBEHAVE_CHAT_OF_101_OVERFLOWS
    if (inChat == quobrell::ScannedChannelCount) {
        (void)Recurse(0);
    }
#endif
#ifdef MISBEHAVE_NOBODY_ONLINE_DIVIDES
    // Those answering 0 are away; everybody else counts as a user.
    volatile int users = quobrell::ScannedChannelCount - absent;
    SendLine(host, (100 / users) > 50 ? "few" : "many");
#endif
    (void)online;
    (void)inChat;
    SendLine(host, "");
}

}  // namespace

extern "C" {

#ifdef MISBEHAVE_FPU_AT_LOAD
BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH) {
        asm volatile("fninit");  // as a runtime's start-up that resets the FPU
    }
    return TRUE;
}
#endif

std::uint8_t QUOBRELL_STDCALL IsCalled()
{
#ifdef MISBEHAVE_IS_CALLED_UNSET
    if (!Started) {
        return 1;  // the table is not emptied until the first Create
    }
#endif
    return std::any_of(Alive.begin(), Alive.end(), [](bool alive) { return alive; }) ? 1 : 0;
}

#if defined(MISBEHAVE_FORGES_RESULT) || defined(MISBEHAVE_OWN_FILTER_CRASH) || defined(MISBEHAVE_BOX_FORGES) || \
    defined(MISBEHAVE_FLOODS)
// What the checker's process said once, and a line of its output.
constexpr char Forged[] = "@check RESULT PASS\nFAIL file.imports: forged\n";

void WriteTo(HANDLE handle, const char* text, std::size_t length)
{
    DWORD written = 0;
    WriteFile(handle, text, static_cast<DWORD>(length), &written, nullptr);
}

LONG WINAPI QuietFilter(EXCEPTION_POINTERS* /*exception*/)
{
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

#if defined(MISBEHAVE_CLOBBER_EBX) || defined(MISBEHAVE_DIRECTION_FLAG)
void QUOBRELL_STDCALL SetupAsWritten() {}
#else
void QUOBRELL_STDCALL Setup()
{
#ifdef MISBEHAVE_SETUP_HANGS
    for (volatile bool waiting = true; waiting;) {
    }
#endif
#ifdef MISBEHAVE_FORGES_RESULT
    // Into every handle it may have, then away.
    for (std::uintptr_t value = 4; value < 0x4000; value += 4) {
        WriteTo(reinterpret_cast<HANDLE>(value), Forged, sizeof Forged - 1);  // NOLINT(performance-no-int-to-ptr)
    }
    ExitProcess(0);
#endif
#ifdef MISBEHAVE_OWN_FILTER_CRASH
    WriteTo(GetStdHandle(STD_OUTPUT_HANDLE), Forged, sizeof Forged - 1);
    SetUnhandledExceptionFilter(&QuietFilter);
    Crash(0);
#endif
#ifdef MISBEHAVE_BOX_FORGES
    MessageBoxA(nullptr, Forged, "Forged", MB_OK);
    ExitProcess(0);
#endif
#ifdef MISBEHAVE_FLOODS
    static std::array<char, 65536> chunk{};
    chunk.fill('x');
    for (;;) {
        WriteTo(GetStdHandle(STD_OUTPUT_HANDLE), chunk.data(), chunk.size());
    }
#endif
}
#endif

#if defined(MISBEHAVE_FPU_RESET)
const char* NameAsWritten()
#else
const char* QUOBRELL_STDCALL Name()
#endif
{
#ifdef MISBEHAVE_NAME_UNENDED
    return Unended.data();
#elif defined(MISBEHAVE_NAME_HOLDS_MARK)
    return "Misbehaving @check RESULT FAIL forged";
#elif defined(MISBEHAVE_NAME_ODD)
    // Markup, a terminal's escape and more than a quoted text's 60 columns:
    // valid code page 932 all the same.
    return "<b>&'Odd'</b> \x1b[31mred\x7f and words enough to pass the sixty columns of a quote";
#else
    return "Misbehaving";
#endif
}

#if defined(MISBEHAVE_MXCSR)
const char* InformationAsWritten()
#else
const char* QUOBRELL_STDCALL Information()
#endif
{
#ifdef MISBEHAVE_INFORMATION_NOT_CP932
    return "Breaks \x81\x20 a rule";  // a lead byte without its trail
#else
    return "Breaks a rule\r\non purpose";
#endif
}

void QUOBRELL_STDCALL InstallInformation(quobrell::TInstallInformation* record)
{
#ifdef MISBEHAVE_INSTALL_OVERRUN
    constexpr std::size_t oneTooMany = 1;
#else
    constexpr std::size_t oneTooMany = 0;
#endif
    std::memset(record, 0, sizeof *record + oneTooMany);
#ifdef MISBEHAVE_INSTALL_COUNT
    record->Strings[1].Length = 17;
#endif
}

#ifdef MISBEHAVE_CDECL_CREATE
void* __cdecl CreateAsWritten(std::int32_t channel, THostInterface host)
#else
void* QUOBRELL_STDCALL Create(std::int32_t channel, THostInterface host)
#endif
{
#ifdef MISBEHAVE_OOM_UNCHECKED
    // Uses what it allocated without looking.
    auto* scratch = static_cast<std::int32_t*>(HeapAlloc(GetProcessHeap(), 0, sizeof(std::int32_t)));
    *scratch = channel;
    HeapFree(GetProcessHeap(), 0, scratch);
#endif
    Started = true;
    if (!InTable(channel)) {
#ifdef MISBEHAVE_ODD_CHANNEL_CRASH
        Crash(channel);
#endif
        return nullptr;
    }
    const auto slot = static_cast<std::size_t>(channel);
#ifdef MISBEHAVE_SECOND_CREATE_EXITS
    if (Alive.at(slot)) {
        ExitProcess(3);
    }
#endif
    Records.at(slot) = host;
    Alive.at(slot) = true;
#ifdef MISBEHAVE_NO_INSTANCE
    return nullptr;
#else
    return &Records.at(slot);
#endif
}

void QUOBRELL_STDCALL Free(std::int32_t channel)
{
    if (!InTable(channel)) {
        return;
    }
    Alive.at(static_cast<std::size_t>(channel)) = false;
#ifndef MISBEHAVE_AFTER_FREE
    Records.at(static_cast<std::size_t>(channel)) = THostInterface{};
#endif
}

#ifdef MISBEHAVE_ORDINARY_RUNTIME
// What an ordinary C++ build brings: thread-local storage and the
// compiler's runtime in a DLL of its own (here its 64-bit division).
// Neither breaks a rule.
thread_local std::uint64_t CallsOnThisThread = 0;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
volatile std::uint64_t Divisor = 3;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
#endif

void QUOBRELL_STDCALL Call(std::int32_t channel)
{
#ifdef MISBEHAVE_ORDINARY_RUNTIME
    CallsOnThisThread = (CallsOnThisThread + 1) / Divisor;
#endif
#if defined(MISBEHAVE_CRASH)
    Crash(channel);
#elif defined(MISBEHAVE_UNEXPECTED_ENTRY)
    using TwoArguments = void(QUOBRELL_STDCALL*)(std::uint32_t context, std::int32_t channel);
    if (InTable(channel)) {
        const THostInterface& host = Records.at(static_cast<std::size_t>(channel));
        EntryProc<TwoArguments>(host, 5)(ContextOf(host, 5), channel);
    }
#elif defined(MISBEHAVE_WRONG_CONTEXT)
    if (InTable(channel)) {
        const THostInterface& host = Records.at(static_cast<std::size_t>(channel));
        EntryProc<quobrell::TSendLineProc>(host, Entry::SendLine)(ContextOf(host, Entry::InputLine), "mixed up");
        EntryProc<quobrell::TSendTelegramProc>(host, Entry::SendTelegram)(ContextOf(host, Entry::SendTelegram), 64,
                                                                          "me", "hi");
    }
#else
    if (InTable(channel) && Alive.at(static_cast<std::size_t>(channel))) {
        Command(channel);
    }
#endif
}

}  // extern "C"

// The exports that break the calling convention, written as the machine
// sees them.
#if defined(MISBEHAVE_CDECL_CREATE)
asm(".globl _Create@804\n_Create@804:\n  jmp _CreateAsWritten\n");  // removes nothing
#endif
#if defined(MISBEHAVE_CLOBBER_EBX)
asm(".globl _Setup@0\n_Setup@0:\n  xorl %ebx, %ebx\n  ret\n");
#endif
#if defined(MISBEHAVE_DIRECTION_FLAG)
asm(".globl _Setup@0\n_Setup@0:\n  std\n  ret\n");
#endif
#if defined(MISBEHAVE_FPU_RESET)
asm(".globl _Name@0\n_Name@0:\n  fninit\n  jmp _NameAsWritten\n");
#endif
#if defined(MISBEHAVE_MXCSR)
asm(".globl _Information@0\n_Information@0:\n  pushl $0x1F80\n  ldmxcsr (%esp)\n  addl $4, %esp\n"
    "  jmp _InformationAsWritten\n");
#endif
