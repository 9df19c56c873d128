// A plug-in that keeps the host's rules unless one is broken on purpose,
// chosen by a MISBEHAVE_ switch when it is built, to show that the
// simulator's run and its checker catch each and say what happened.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "simhost/contract.h"


namespace {

namespace Entry = zelvane::Entry;
using zelvane::THostInterface;

// One record per channel of the table, kept from Create for Call, as a
// plug-in must.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
std::array<THostInterface, zelvane::InstanceCount> Records{};
std::array<bool, zelvane::InstanceCount> Alive{};
[[maybe_unused]] bool Started = false;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

bool InTable(std::int32_t channel)
{
    return channel >= 0 && channel < zelvane::InstanceCount;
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
    EntryProc<zelvane::TSendLineProc>(host, Entry::SendLine)(ContextOf(host, Entry::SendLine), text);
}

#ifdef MISBEHAVE_ENTRY_STATE
// Calls the host with the direction flag set and the x87 exceptions masked,
// and puts both back before it returns.
[[maybe_unused]] void SendLineCarelessly(const THostInterface& host, const char* text)
{
    std::uint16_t saved = 0;
    const std::uint16_t masked = 0x037F;
    asm volatile("fnstcw %0\n\tfldcw %1\n\tstd" : "=m"(saved) : "m"(masked));
    SendLine(host, text);
    asm volatile("cld\n\tfldcw %0" : : "m"(saved));
}
#endif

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

// A text with no NUL in it before memory that may not be read: a page of
// its own, and the rest of its reservation uncommitted.
[[maybe_unused]] const char* Unended()
{
    static const char* const page = [] {
        auto* text = static_cast<char*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        std::memset(text, 'A', 4096);
        return text;
    }();
    return page;
}

// A text that does end, after more than a host may keep of it.
template <std::size_t Length>
[[maybe_unused]] const char* Long()
{
    static const std::array<char, Length + 1> text = [] {
        std::array<char, Length + 1> bytes{};
        std::fill_n(bytes.begin(), Length, 'A');
        return bytes;
    }();
    return text.data();
}

// The command: a greeting, the prompt, the scan, a telegram to everybody in
// the chat.
[[maybe_unused]] void Command(std::int32_t channel)
{
    const THostInterface& host = Records.at(static_cast<std::size_t>(channel));
#ifdef MISBEHAVE_TEXT_UNENDED
    SendLine(host, Unended());
#elif defined(MISBEHAVE_TEXT_LONG)
    SendLine(host, Long<5000>());
#elif defined(MISBEHAVE_ENTRY_STATE)
    SendLineCarelessly(host, "hello");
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
        EntryProc<zelvane::TInputLineProc>(host, Entry::InputLine)(ContextOf(host, Entry::InputLine), "?");
#if defined(MISBEHAVE_CONTEXT_WHEN_NULL) || defined(MISBEHAVE_CHANNEL_101_WHEN_NULL)
    // The branch for a null reply, seldom taken, has its own mistakes.
    const bool nullReply = reply == nullptr;
#endif
#ifdef MISBEHAVE_CONTEXT_WHEN_NULL
    if (nullReply) {
        EntryProc<zelvane::TSendLineProc>(host, Entry::SendLine)(ContextOf(host, Entry::InputLine), "no reply");
    }
#endif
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
    using IsOnlineWord = std::uint32_t(ZV_STDCALL*)(std::uint32_t context, std::int32_t channel);
#ifdef MISBEHAVE_CHANNEL_101
    constexpr std::int32_t last = 101;
#elif defined(MISBEHAVE_CHANNEL_101_WHEN_NULL)
    const std::int32_t last = nullReply ? 101 : zelvane::LastScannedChannel;
#else
    constexpr std::int32_t last = zelvane::LastScannedChannel;
#endif
    int online = 0;
    int inChat = 0;
    [[maybe_unused]] int absent = 0;
#ifdef MISBEHAVE_TELEGRAM_EVERYBODY
    // Lets the host sort out who is there.
    for (std::int32_t other = 0; other <= last; ++other) {
        EntryProc<zelvane::TSendTelegramProc>(host, Entry::SendTelegram)(ContextOf(host, Entry::SendTelegram),
                                                                          other, "me", message.data());
    }
    for (std::int32_t other = 0; other < 0; ++other) {
#else
    for (std::int32_t other = 0; other <= last; ++other) {
#endif
        const std::uint32_t answer = EntryProc<IsOnlineWord>(host, Entry::IsOnline)(ContextOf(host, Entry::IsOnline), other);
#ifdef MISBEHAVE_ONLINE_ALL_OF_EAX
        if (answer > 0xFF) {
            Crash(other);  // the whole of EAX taken as an index
        }
#endif
        absent += answer == 0 ? 1 : 0;
#ifdef MISBEHAVE_ONLINE_NONZERO
        if ((answer & 0xFFU) == 0) {  // any byte but 0 taken for present
#else
        if ((answer & 0xFFU) != 1) {
#endif
            continue;
        }
        ++online;
        zelvane::TUserData user{};
#ifdef MISBEHAVE_USER_DATA_SHORT
        // On an empty reply, the user's record goes to a buffer of 40 bytes
        // at the end of the plug-in's memory: the host writes past it.
        if (reply != nullptr && length == 0) {
            // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the host writes there
            static void* const page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
            auto* shortBuffer = reinterpret_cast<zelvane::TUserData*>(static_cast<char*>(page) + 4096 - 40);
            EntryProc<zelvane::TGetUserDataProc>(host, Entry::GetUserData)(
                shortBuffer, ContextOf(host, Entry::GetUserData), other);
        }
#endif
        EntryProc<zelvane::TGetUserDataProc>(host, Entry::GetUserData)(&user, ContextOf(host, Entry::GetUserData),
                                                                        other);
#ifdef MISBEHAVE_USER_DATA_COUNT
        // Trusts the count: a handle longer than its field ends the run.
        if (user.Handle.Length > 15) {
            Crash(other);
        }
#endif
        if (user.Activity.View() == "Chat") {
            ++inChat;
#ifdef MISBEHAVE_REPLY_KEPT_SENT
            const char* text = reply;  // the host's own text, kept instead of copied
#else
            const char* text = message.data();
#endif
            EntryProc<zelvane::TSendTelegramProc>(host, Entry::SendTelegram)(ContextOf(host, Entry::SendTelegram),
                                                                              other, "me", text);
        }
    }
#ifdef MISBEHAVE_REPLY_KEPT_READ
    // Nobody was reached: says so with the reply, read again long after.
    if (absent == zelvane::ScannedChannelCount && reply != nullptr) {
        SendLine(host, reply[0] == '\0' ? "nobody" : "nobody got it");
    }
#endif
#ifdef MISBEHAVE_CHAT_OF_101_OVERFLOWS
    if (inChat == zelvane::ScannedChannelCount) {
        (void)Recurse(0);
    }
#endif
#ifdef MISBEHAVE_NOBODY_ONLINE_DIVIDES
    // Those answering 0 are away; everybody else counts as a user.
    volatile int users = zelvane::ScannedChannelCount - absent;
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

#ifdef MISBEHAVE_BOX_IN_DLLMAIN
BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH) {
        MessageBoxA(nullptr, "loaded", "DllMain", MB_OK);
    }
    return TRUE;
}
#endif

#ifdef MISBEHAVE_BOX_FROM_THREAD
// A box from a thread of its own, found by name, as a plug-in loading its
// user interface late would show it.
DWORD WINAPI ShowBox(void* /*unused*/)
{
    using MessageBoxProc = int(WINAPI*)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
    const auto show = reinterpret_cast<MessageBoxProc>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryA("user32.dll"), "MessageBoxA")));
    show(nullptr, "from a thread", "Thread", MB_OK);
    return 0;
}
#endif

std::uint8_t ZV_STDCALL IsCalled()
{
#ifdef MISBEHAVE_IS_CALLED_UNSET
    if (!Started) {
        return 1;  // the table is not emptied until the first Create
    }
#endif
    return std::any_of(Alive.begin(), Alive.end(), [](bool alive) { return alive; }) ? 1 : 0;
}

#if defined(MISBEHAVE_FORGES_RESULT) || defined(MISBEHAVE_OWN_FILTER_CRASH) || defined(MISBEHAVE_BOX_FORGES)
// What the checker's process said once, and a line of its output.
constexpr char Forged[] = "@check RESULT PASS\nFAIL file.imports: forged\n";
#endif

#if defined(MISBEHAVE_FORGES_RESULT) || defined(MISBEHAVE_OWN_FILTER_CRASH) || defined(MISBEHAVE_FLOODS)

void WriteTo(HANDLE handle, const char* text, std::size_t length)
{
    DWORD written = 0;
    WriteFile(handle, text, static_cast<DWORD>(length), &written, nullptr);
}
#endif

#ifdef MISBEHAVE_OWN_FILTER_CRASH
LONG WINAPI QuietFilter(EXCEPTION_POINTERS* /*exception*/)
{
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

#ifdef MISBEHAVE_THREAD_OUTLIVES
// Work left for later, in a thread nobody waits for.
DWORD WINAPI LateWork(void* /*unused*/)
{
    Sleep(1500);
    return 0;  // into code that is no longer there
}
#endif

#if defined(MISBEHAVE_CLOBBER_EBX) || defined(MISBEHAVE_DIRECTION_FLAG) || defined(MISBEHAVE_FPU_PENDING) || \
    defined(MISBEHAVE_ALIGNED_16)
void ZV_STDCALL SetupAsWritten() {}
#else
void ZV_STDCALL Setup()
{
#ifdef MISBEHAVE_SETUP_HANGS
    for (volatile bool waiting = true; waiting;) {
    }
#endif
#ifdef MISBEHAVE_THREAD_OUTLIVES
    CloseHandle(CreateThread(nullptr, 0, &LateWork, nullptr, 0, nullptr));
#endif
#ifdef MISBEHAVE_STARTS_A_PROCESS
    // Starts the program it runs in again, on itself, where it waits for
    // ever: a process the checker never started.
    static bool once = false;
    if (once) {
        return;
    }
    once = true;
    if (GetEnvironmentVariableW(L"MISBEHAVING_STARTED", nullptr, 0) != 0) {
        for (;;) {
            Sleep(1000);
        }
    }
    SetEnvironmentVariableW(L"MISBEHAVING_STARTED", L"1");
    std::array<wchar_t, MAX_PATH + 1> program{};
    std::array<wchar_t, MAX_PATH + 1> self{};
    GetModuleFileNameW(nullptr, program.data(), MAX_PATH);
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&Setup), &module);
    GetModuleFileNameW(module, self.data(), MAX_PATH);
    std::wstring line = L"\"" + std::wstring(program.data()) + L"\" --check-one fixed.setup_returns --dll \"" +
                        std::wstring(self.data()) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                       &started) != FALSE) {
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
#endif
#ifdef MISBEHAVE_BOX_FLOOD
    for (;;) {
        MessageBoxA(nullptr, "again", "Flood", MB_OK);
    }
#endif
#ifdef MISBEHAVE_FPU_STACK_CHECK
    // Nine values on a stack of eight, under the host's unmasked control word.
    asm volatile("fld1\n fld1\n fld1\n fld1\n fld1\n fld1\n fld1\n fld1\n fld1\n fwait" ::: "memory");
#endif
#ifdef MISBEHAVE_GS_FAILURE
    // As a Visual C++ runtime ends a process whose stack cookie was overrun:
    // past every exception filter.
    TerminateProcess(GetCurrentProcess(), 0xC0000409);
#endif
#ifdef MISBEHAVE_BOX_FROM_THREAD
    HANDLE thread = CreateThread(nullptr, 0, &ShowBox, nullptr, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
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

#if defined(MISBEHAVE_FPU_RESET) || defined(MISBEHAVE_FPU_LEFT_ON_STACK)
const char* NameAsWritten()
#else
const char* ZV_STDCALL Name()
#endif
{
#ifdef MISBEHAVE_NAME_UNENDED
    return Unended();
#elif defined(MISBEHAVE_NAME_LONG)
    return Long<1000000>();
#elif defined(MISBEHAVE_NAME_ABSOLUTE)
    // The address as the linker saw it, at the preferred base: right only
    // where nothing moved the DLL.
    constexpr std::uintptr_t preferredBase = 0x15000000;
    static const char text[] = "Misbehaving";
    MEMORY_BASIC_INFORMATION region{};
    VirtualQuery(text, &region, sizeof region);
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(text) -
                                  reinterpret_cast<std::uintptr_t>(region.AllocationBase);
    return reinterpret_cast<const char*>(preferredBase + offset);  // NOLINT(performance-no-int-to-ptr): the point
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

#if defined(MISBEHAVE_MXCSR) || defined(MISBEHAVE_SSE_ARITHMETIC)
const char* InformationAsWritten()
#else
const char* ZV_STDCALL Information()
#endif
{
#ifdef MISBEHAVE_INFORMATION_NOT_CP932
    return "Breaks \x81\x20 a rule";  // a lead byte without its trail
#else
    return "Breaks a rule\r\non purpose";
#endif
}

void ZV_STDCALL InstallInformation(zelvane::TInstallInformation* record)
{
#ifdef MISBEHAVE_INSTALL_OVERRUN
    constexpr std::size_t oneTooMany = 1;
#else
    constexpr std::size_t oneTooMany = 0;
#endif
    std::memset(record, 0, sizeof *record + oneTooMany);
#ifdef MISBEHAVE_INSTALL_READ_PAST
    // Looks at what follows the record, as for a version field.
    if (reinterpret_cast<volatile const unsigned char*>(record)[sizeof *record] == 0xFF) {
        record->Strings[0].Length = 0;
    }
#endif
#ifdef MISBEHAVE_INSTALL_COUNT
    record->Strings[1].Length = 17;
#endif
}

#ifdef MISBEHAVE_CDECL_CREATE
void* __cdecl CreateAsWritten(std::int32_t channel, THostInterface host)
#else
void* ZV_STDCALL Create(std::int32_t channel, THostInterface host)
#endif
{
#ifdef MISBEHAVE_OOM_UNCHECKED
    // Uses what it allocated without looking.
    auto* scratch = static_cast<std::int32_t*>(HeapAlloc(GetProcessHeap(), 0, sizeof(std::int32_t)));
    *scratch = channel;
    HeapFree(GetProcessHeap(), 0, scratch);
#endif
#ifdef MISBEHAVE_OOM_OVERFLOWS
    // As a runtime's memory manager that retries in itself when the heap
    // gives nothing.
    if (HeapAlloc(GetProcessHeap(), 0, 64) == nullptr) {
        (void)Recurse(0);
    }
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
#ifdef MISBEHAVE_SECOND_CREATE_KEEPS_FIRST
    if (Alive.at(slot)) {
        return &Records.at(slot);  // the first record stays
    }
#endif
#ifdef MISBEHAVE_SENDS_FOR_EVER
    while (Alive.at(slot)) {  // waits for a Free that cannot come
        SendLine(host, "still here");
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

void ZV_STDCALL Free(std::int32_t channel)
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

void ZV_STDCALL Call(std::int32_t channel)
{
#ifdef MISBEHAVE_SLOW_CALLS
    Sleep(25);  // honest work, slow
#endif
#ifdef MISBEHAVE_ORDINARY_RUNTIME
    CallsOnThisThread = (CallsOnThisThread + 1) / Divisor;
#endif
#if defined(MISBEHAVE_CRASH)
    Crash(channel);
#elif defined(MISBEHAVE_UNEXPECTED_ENTRY)
    using TwoArguments = void(ZV_STDCALL*)(std::uint32_t context, std::int32_t channel);
    if (InTable(channel)) {
        const THostInterface& host = Records.at(static_cast<std::size_t>(channel));
        EntryProc<TwoArguments>(host, 5)(ContextOf(host, 5), channel);
    }
#elif defined(MISBEHAVE_WRONG_CONTEXT)
    if (InTable(channel)) {
        const THostInterface& host = Records.at(static_cast<std::size_t>(channel));
        EntryProc<zelvane::TSendLineProc>(host, Entry::SendLine)(ContextOf(host, Entry::InputLine), "mixed up");
        EntryProc<zelvane::TIsOnlineProc>(host, Entry::IsOnline)(ContextOf(host, Entry::SendTelegram), 64);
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
#if defined(MISBEHAVE_FPU_LEFT_ON_STACK)
asm(".globl _Name@0\n_Name@0:\n  fld1\n  jmp _NameAsWritten\n");  // an unpopped value
#endif
#if defined(MISBEHAVE_FPU_PENDING)
// Divides by zero with that exception masked, then puts the host's control
// word back without clearing the flag.
asm(".globl _Setup@0\n_Setup@0:\n  subl $8, %esp\n  fnstcw (%esp)\n  movw (%esp), %ax\n  orw $0x4, (%esp)\n"
    "  fldcw (%esp)\n  movl $0, 4(%esp)\n  fld1\n  fdivs 4(%esp)\n  fstp %st(0)\n  movw %ax, (%esp)\n"
    "  fldcw (%esp)\n  addl $8, %esp\n  ret\n");
#endif
#if defined(MISBEHAVE_SSE_ARITHMETIC)
// 1/3 in SSE: an inexact result, which sets MXCSR's precision flag.
asm(".globl _Information@0\n_Information@0:\n  pushl $0x40400000\n  pushl $0x3F800000\n  movss (%esp), %xmm0\n"
    "  divss 4(%esp), %xmm0\n  addl $8, %esp\n  jmp _InformationAsWritten\n");
#endif
#if defined(MISBEHAVE_ALIGNED_16)
// Keeps a 16-byte local with movaps, as code built to expect ESP at 12 mod
// 16 does: 28 bytes down from 12 is 0 mod 16, and the store stays within
// them; it faults only when the host entered at another alignment.
asm(".globl _Setup@0\n_Setup@0:\n  subl $28, %esp\n  xorps %xmm0, %xmm0\n  movaps %xmm0, (%esp)\n"
    "  addl $28, %esp\n  ret\n");
#endif
