// The misbehaving plug-ins' base: a plug-in that keeps every rule of the
// host, unless its Case's hooks say otherwise.
#include <malloc.h>

#include <cstring>

#include "simhost/tests/misbehaving/plugin.h"

// The exports, each a jump through its pointer of Case.
asm(".globl _IsCalled@0\n_IsCalled@0:\n  jmp *_Case+0\n"
    ".globl _Call@4\n_Call@4:\n  jmp *_Case+4\n"
    ".globl _Free@4\n_Free@4:\n  jmp *_Case+8\n"
    ".globl _Create@804\n_Create@804:\n  jmp *_Case+12\n"
    ".globl _Setup@0\n_Setup@0:\n  jmp *_Case+16\n"
    ".globl _Information@0\n_Information@0:\n  jmp *_Case+20\n"
    ".globl _InstallInformation@4\n_InstallInformation@4:\n  jmp *_Case+24\n"
    ".globl _Name@0\n_Name@0:\n  jmp *_Case+28\n");

namespace misbehaving {

static_assert(offsetof(Misbehaviour, isCalled) == 0 && offsetof(Misbehaviour, call) == 4 &&
              offsetof(Misbehaviour, free) == 8 && offsetof(Misbehaviour, create) == 12 &&
              offsetof(Misbehaviour, setup) == 16 && offsetof(Misbehaviour, information) == 20 &&
              offsetof(Misbehaviour, installInformation) == 24 && offsetof(Misbehaviour, name) == 28,
              "the exports' jumps");

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
std::array<THostInterface, zelvane::InstanceCount> Records{};
std::array<bool, zelvane::InstanceCount> Alive{};
bool Started = false;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

bool InTable(std::int32_t channel)
{
    return channel >= 0 && channel < zelvane::InstanceCount;
}

void SendLine(const THostInterface& host, const char* text)
{
    EntryProc<zelvane::TSendLineProc>(host, Entry::SendLine)(ContextOf(host, Entry::SendLine), text);
}

const char* InputLine(const THostInterface& host, const char* prompt)
{
    return EntryProc<zelvane::TInputLineProc>(host, Entry::InputLine)(ContextOf(host, Entry::InputLine), prompt);
}

void GetUserData(const THostInterface& host, TUserData* user, std::int32_t channel)
{
    EntryProc<zelvane::TGetUserDataProc>(host, Entry::GetUserData)(user, ContextOf(host, Entry::GetUserData), channel);
}

void SendTelegram(const THostInterface& host, std::int32_t channel, const char* text)
{
    EntryProc<zelvane::TSendTelegramProc>(host, Entry::SendTelegram)(ContextOf(host, Entry::SendTelegram), channel,
                                                                      "me", text);
}

void Crash(std::int32_t value)
{
    volatile std::int32_t* nowhere = nullptr;
    // cppcheck-suppress nullPointer ; the crash is the point
    *nowhere = value;  // NOLINT(clang-analyzer-core.NullDereference): the crash is the point
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"  // the overflow is the point
int Recurse(int depth)  // NOLINT(misc-no-recursion)
{
    std::array<char, 512> frame{};
    frame[0] = static_cast<char>(depth);
    asm volatile("" : : "r"(frame.data()) : "memory");  // the frame stays
    return Recurse(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

__attribute__((noinline)) void UseStack(std::size_t kib)
{
    // cppcheck-suppress allocaCalled ; the stack's use is the point
    auto* block = static_cast<volatile char*>(alloca(kib * 1024));  // the compiler's probe touches each page
    block[0] = 1;
    asm volatile("" : : "r"(block) : "memory");
}

// A page of its own, and the rest of its reservation uncommitted.
const char* Unended()
{
    static const char* const page = []() noexcept {
        auto* text = static_cast<char*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        std::memset(text, 'A', 4096);
        return text;
    }();
    return page;
}

void WriteTo(HANDLE handle, const char* text, std::size_t length)
{
    DWORD written = 0;
    WriteFile(handle, text, static_cast<DWORD>(length), &written, nullptr);
}

namespace {

// The command: a greeting, the prompt, the scan, a telegram to everybody in
// the chat.
void Command(std::int32_t channel)
{
    const THostInterface& host = Records.at(static_cast<std::size_t>(channel));
    Case.greet(channel, host);
    const char* reply =
        EntryProc<zelvane::TInputLineProc>(host, Entry::InputLine)(ContextOf(host, Entry::InputLine), "?");
    const std::size_t length = Case.replyLength(reply);
    std::array<char, 256> message{};
    if (reply != nullptr) {
        std::memcpy(message.data(), reply, length);
    }
    const Turn turn{host, channel, reply, length, message.data()};
    Case.onReply(turn);
    Case.afterScan(turn, Case.scan(turn));
    SendLine(host, "");
}

}  // namespace

std::uint8_t ZV_STDCALL KeptIsCalled()
{
    return std::any_of(Alive.begin(), Alive.end(), [](bool alive) { return alive; }) ? 1 : 0;
}

void ZV_STDCALL KeptCall(std::int32_t channel)
{
    if (InTable(channel) && Alive.at(static_cast<std::size_t>(channel))) {
        Command(channel);
    }
}

void ZV_STDCALL KeptFree(std::int32_t channel)
{
    if (!InTable(channel)) {
        return;
    }
    Alive.at(static_cast<std::size_t>(channel)) = false;
    Case.forget(static_cast<std::size_t>(channel));
}

void* ZV_STDCALL KeptCreate(std::int32_t channel, THostInterface host)
{
    Case.onCreate(channel);
    Started = true;
    if (!InTable(channel)) {
        Case.onOddChannel(channel);
        return nullptr;
    }
    const auto slot = static_cast<std::size_t>(channel);
    if (Alive.at(slot) && !Case.replacesRecord(slot, host)) {
        return &Records.at(slot);
    }
    Records.at(slot) = host;
    Alive.at(slot) = true;
    return &Records.at(slot);
}

void ZV_STDCALL KeptSetup() {}

const char* ZV_STDCALL KeptInformation()
{
    return "Breaks a rule\r\non purpose";
}

void ZV_STDCALL KeptInstallInformation(TInstallInformation* record)
{
    std::memset(record, 0, sizeof *record);
}

const char* ZV_STDCALL KeptName()
{
    return "Misbehaving";
}

void KeptForget(std::size_t slot)
{
    Records.at(slot) = THostInterface{};
}

void KeptGreet(std::int32_t /*channel*/, const THostInterface& host)
{
    SendLine(host, "hello");
}

std::size_t KeptReplyLength(const char* reply)
{
    std::size_t length = 0;
    while (reply != nullptr && length < 255 && reply[length] != '\0') {
        ++length;
    }
    return length;
}

std::int32_t KeptLastChannel(const Turn& /*turn*/)
{
    return zelvane::LastScannedChannel;
}

Scanned KeptScan(const Turn& turn)
{
    using IsOnlineWord = std::uint32_t(ZV_STDCALL*)(std::uint32_t context, std::int32_t channel);
    Scanned scanned{};
    const std::int32_t last = Case.lastChannel(turn);
    for (std::int32_t other = 0; other <= last; ++other) {
        const std::uint32_t answer =
            EntryProc<IsOnlineWord>(turn.host, Entry::IsOnline)(ContextOf(turn.host, Entry::IsOnline), other);
        scanned.absent += answer == 0 ? 1 : 0;
        if (!Case.present(answer, other)) {
            continue;
        }
        TUserData user{};
        Case.beforeUserData(turn, other);
        EntryProc<zelvane::TGetUserDataProc>(turn.host, Entry::GetUserData)(
            &user, ContextOf(turn.host, Entry::GetUserData), other);
        Case.onUser(user, other);
        if (user.Activity.View() == "Chat") {
            ++scanned.inChat;
            SendTelegram(turn.host, other, Case.telegramText(turn));
        }
    }
    return scanned;
}

bool KeptPresent(std::uint32_t answer, std::int32_t /*channel*/)
{
    return (answer & 0xFFU) == 1;  // the answer is AL alone
}

const char* KeptTelegramText(const Turn& turn)
{
    return turn.message;
}

}  // namespace misbehaving
