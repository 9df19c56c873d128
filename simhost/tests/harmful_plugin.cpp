// A plug-in that keeps the host's rules, chosen by a HARM_ switch when it is
// built either to harm the host's process over many commands (memory or
// handles kept, the current folder or the error mode changed, the host's
// reply released or written), or to be correct in unusual ways that the
// checker must let hold (instances from VirtualAlloc, exception frames of
// its own, SSE with its own realignment, no InputLine, an extra export).
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "simhost/contract.h"

namespace {

// The two entries this plug-in calls, through its record as any plug-in
// must.
void SendLine(const zelvane::THostInterface& host, const char* text)
{
    const zelvane::THostCallback& entry = host.Callbacks[zelvane::Entry::SendLine];
    reinterpret_cast<zelvane::TSendLineProc>(entry.Proc)(entry.Context, text);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

[[maybe_unused]] const char* InputLine(const zelvane::THostInterface& host, const char* prompt)
{
    const zelvane::THostCallback& entry = host.Callbacks[zelvane::Entry::InputLine];
    return reinterpret_cast<zelvane::TInputLineProc>(entry.Proc)(entry.Context, prompt);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

using zelvane::THostInterface;

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
std::array<THostInterface*, zelvane::InstanceCount> Instances{};
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

bool InTable(std::int32_t channel)
{
    return channel >= 0 && channel < zelvane::InstanceCount;
}

THostInterface* NewInstance()
{
#ifdef HARM_UNUSUAL
    return static_cast<THostInterface*>(VirtualAlloc(nullptr, sizeof(THostInterface), MEM_COMMIT, PAGE_READWRITE));
#else
    return static_cast<THostInterface*>(HeapAlloc(GetProcessHeap(), 0, sizeof(THostInterface)));
#endif
}

void DeleteInstance(THostInterface* instance)
{
#ifdef HARM_UNUSUAL
    VirtualFree(instance, 0, MEM_RELEASE);
#else
    HeapFree(GetProcessHeap(), 0, instance);
#endif
}

#ifdef HARM_UNUSUAL
// A handler of its own for the fault it provokes: it points EAX at a readable
// byte and has the instruction run again.
EXCEPTION_DISPOSITION __cdecl Recover(EXCEPTION_RECORD* record, void* /*frame*/, CONTEXT* context, void* /*dispatch*/)
{
    static const char readable = 'r';
    if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) {
        return ExceptionContinueSearch;
    }
    context->Eax = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(&readable));
    return ExceptionContinueExecution;
}

// Reads through a null pointer under a frame of its own, as a plug-in
// probing memory does.
__attribute__((noinline)) char Probed()
{
    struct Frame {
        void* Previous;
        void* Handler;
    } frame{nullptr, reinterpret_cast<void*>(&Recover)};
    char seen = 0;
    asm volatile("movl %%fs:0, %%eax\n\t"
                 "movl %%eax, (%1)\n\t"
                 "movl %1, %%fs:0\n\t"
                 "xorl %%eax, %%eax\n\t"
                 "movb (%%eax), %0\n\t"
                 "movl (%1), %%eax\n\t"
                 "movl %%eax, %%fs:0"
                 : "=&q"(seen)
                 : "r"(&frame)
                 : "eax", "memory");
    return seen;
}

// SSE on a 16-byte aligned local, whatever alignment the host calls with.
__attribute__((force_align_arg_pointer, noinline, target("sse2"))) int Summed()
{
    alignas(16) std::array<float, 4> values{1.0F, 2.0F, 3.0F, 4.0F};
    asm volatile("movaps (%0), %%xmm0\n\taddps %%xmm0, %%xmm0\n\tmovaps %%xmm0, (%0)" : : "r"(values.data())
                 : "xmm0", "memory");
    return static_cast<int>(values[3]);
}
#endif

}  // namespace

extern "C" {

std::uint8_t ZV_STDCALL IsCalled()
{
    return std::any_of(Instances.begin(), Instances.end(), [](const THostInterface* instance) { return instance != nullptr; })
               ? 1
               : 0;
}

std::uint32_t ZV_STDCALL Create(std::int32_t channel, THostInterface host)
{
#ifdef HARM_KEEPS_MEMORY
    // A megabyte a command, kept for good.
    auto* kept = static_cast<char*>(VirtualAlloc(nullptr, 1U << 20U, MEM_COMMIT, PAGE_READWRITE));
    if (kept != nullptr) {
        kept[0] = 1;
    }
#endif
#ifdef HARM_ERROR_MODE
    SetErrorMode(0);
#endif
    if (!InTable(channel)) {
        return 0;
    }
    THostInterface*& slot = Instances.at(static_cast<std::size_t>(channel));
    if (slot == nullptr) {
        slot = NewInstance();
    }
    if (slot != nullptr) {
        *slot = host;
    }
    return slot != nullptr ? 1 : 0;
}

void ZV_STDCALL Call(std::int32_t channel)
{
    if (!InTable(channel) || Instances.at(static_cast<std::size_t>(channel)) == nullptr) {
        return;
    }
    const THostInterface& host = *Instances.at(static_cast<std::size_t>(channel));
#ifdef HARM_UNUSUAL
    const char probed = Probed();
    SendLine(host, probed == 'r' && Summed() == 8 ? "unusual, and right" : "wrong");
#else
    const char* reply = InputLine(host, "?");
    std::array<char, 256> copy{};
    if (reply != nullptr) {
        std::strncpy(copy.data(), reply, copy.size() - 1);
    }
#ifdef HARM_WRITES_REPLY
    if (reply != nullptr) {
        const_cast<char*>(reply)[0] = 'X';  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    }
#endif
#ifdef HARM_FREES_REPLY
    if (reply != nullptr) {
        HeapFree(GetProcessHeap(), 0, const_cast<char*>(reply));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    }
#endif
#ifdef HARM_CHANGES_FOLDER
    std::array<char, MAX_PATH + 1> windows{};
    GetWindowsDirectoryA(windows.data(), MAX_PATH);
    SetCurrentDirectoryA(windows.data());
#endif
#ifdef HARM_LEAKS_HANDLES
    CreateEventA(nullptr, TRUE, FALSE, nullptr);
#endif
    SendLine(host, copy[0] == '\0' ? "nothing" : copy.data());
#endif
}

void ZV_STDCALL Free(std::int32_t channel)
{
    if (InTable(channel)) {
        THostInterface*& slot = Instances.at(static_cast<std::size_t>(channel));
        if (slot != nullptr) {
            DeleteInstance(slot);
        }
        slot = nullptr;
    }
}

void ZV_STDCALL Setup() {}

const char* ZV_STDCALL Information()
{
    return "A plug-in for the checker's tests";
}

void ZV_STDCALL InstallInformation(zelvane::TInstallInformation* record)
{
    std::memset(record, 0, sizeof *record);
}

const char* ZV_STDCALL Name()
{
    return "Harmful";
}

#ifdef HARM_UNUSUAL
// An export the host does not ask for.
int ZV_STDCALL Helper()
{
    return 1;
}
#endif

}  // extern "C"
