#include "simhost/check/harness/tracer.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "simhost/check/file/coverage_map.h"
#include "simhost/check/harness/child_runtime.h"

namespace simhost::check {

namespace {

constexpr DWORD TrapFlag = 0x100;
// The most instructions stepped in one call: past them it runs at full
// speed, and the time limit holds as for any call.
constexpr std::uint32_t MostSteps = 100000;
constexpr std::size_t MostBreakpoints = 256;

struct Breakpoint {
    std::uintptr_t Address = 0;
    unsigned char Original = 0;
};

struct TracerState {
    std::uintptr_t Base = 0;
    std::uintptr_t CodeStart = 0;
    std::uintptr_t CodeEnd = 0;
    std::uintptr_t EntryPoint = 0;  // none: 0
    StepPlan Plan;
    std::uint32_t Stepped = 0;  // calls
    std::uint32_t Done = 0;     // exports already stepped, a bit each
    std::uint32_t Later = 0;    // exports stepped from the call the plan names
    std::array<std::uint32_t, SteppedEntries> Seen{};  // calls made, stepped or not
    std::array<CoverageMap, SteppedEntries> Reached;
    std::array<std::uint32_t, SteppedEntries> Instructions{};
    std::array<std::uint32_t, SteppedEntries> Calls{};
    // Whether the export's latest stepped call reached code new to this
    // process: then its next call is stepped too.
    std::array<bool, SteppedEntries> Fresh{};
    // The call being stepped.
    bool Armed = false;
    bool Stepping = false;
    std::size_t Export = 0;
    std::uintptr_t Entry = 0;
    std::uintptr_t EntryEsp = 0;
    std::uintptr_t Previous = 0;
    std::uint32_t Steps = 0;
    DWORD Thread = 0;
    // The time stepping took since the checker last heard of it: from each
    // trap to the next while stepping runs on, never the time the plug-in
    // spends out of its image or waiting.
    DWORD LastTrap = 0;
    bool Chained = false;  // the next trap ends a step begun at LastTrap
    DWORD SteppedMs = 0;
    std::array<Breakpoint, MostBreakpoints> Planted{};
    std::size_t PlantedCount = 0;
};

TracerState State;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): the handler's, no heap

bool InCode(std::uintptr_t address)
{
    return address >= State.CodeStart && address < State.CodeEnd;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
void WriteCodeByte(std::uintptr_t address, unsigned char value)
{
    auto* byte = reinterpret_cast<unsigned char*>(address);  // NOLINT(performance-no-int-to-ptr)
    DWORD old = 0;
    if (VirtualProtect(byte, 1, PAGE_EXECUTE_READWRITE, &old) != FALSE) {
        *byte = value;
        VirtualProtect(byte, 1, old, &old);
        FlushInstructionCache(GetCurrentProcess(), byte, 1);
    }
}

void Plant(std::uintptr_t address)
{
    for (std::size_t k = 0; k < State.PlantedCount; ++k) {
        if (State.Planted.at(k).Address == address) {
            return;
        }
    }
    if (State.PlantedCount == State.Planted.size()) {
        return;
    }
    State.Planted.at(State.PlantedCount++) = {address, *reinterpret_cast<const unsigned char*>(address)};  // NOLINT(performance-no-int-to-ptr)
    WriteCodeByte(address, 0xCC);
}

// Takes out the breakpoint at `address`; false when none of ours is there.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
unsigned char PlantedOver(std::uintptr_t address, unsigned char seen)
{
    for (std::size_t k = 0; k < State.PlantedCount; ++k) {
        if (State.Planted.at(k).Address == address) {
            return State.Planted.at(k).Original;
        }
    }
    return seen;
}

bool Unplant(std::uintptr_t address)
{
    for (std::size_t k = 0; k < State.PlantedCount; ++k) {
        if (State.Planted.at(k).Address == address) {
            WriteCodeByte(address, State.Planted.at(k).Original);
            State.Planted.at(k) = State.Planted.at(--State.PlantedCount);
            return true;
        }
    }
    return false;
}

std::span<const unsigned char> CodeAt(std::uintptr_t address)
{
    const std::size_t room = State.CodeEnd - address < 15 ? State.CodeEnd - address : 15;
    return {reinterpret_cast<const unsigned char*>(address), room};  // NOLINT(performance-no-int-to-ptr)
}

void Record(std::uintptr_t address, std::uint32_t length)
{
    const std::uint32_t fresh =
        State.Reached.at(State.Export).Mark(static_cast<std::uint32_t>(address - State.Base), length == 0 ? 1 : length);
    State.Fresh.at(State.Export) = State.Fresh.at(State.Export) || fresh != 0;
    ++State.Instructions.at(State.Export);
}

// The step that brought the thread to `eip` ends the previous instruction.
void Stepped(std::uintptr_t eip)
{
    if (State.Previous != 0) {
        Record(State.Previous, SteppedLength(CodeAt(State.Previous), static_cast<std::uint32_t>(State.Previous),
                                             static_cast<std::uint32_t>(eip)));
    }
}

// One of ours: the export's entry, or a return into the image.
LONG AtBreakpoint(EXCEPTION_POINTERS* exception)
{
    {
        const auto address = reinterpret_cast<std::uintptr_t>(exception->ExceptionRecord->ExceptionAddress);
        if (!State.Armed || !Unplant(address)) {
            return EXCEPTION_CONTINUE_SEARCH;
        }
        CONTEXT& context = *exception->ContextRecord;
        context.Eip = static_cast<DWORD>(address);
        if (GetCurrentThreadId() != State.Thread) {
            return EXCEPTION_CONTINUE_EXECUTION;
        }
        if (address == State.Entry && !State.Stepping) {
            State.Stepping = true;
            State.EntryEsp = context.Esp;
        }
        if (!State.Stepping || IsX87(CodeAt(address))) {
            State.Stepping = false;
            return EXCEPTION_CONTINUE_EXECUTION;
        }
        State.Previous = address;
        State.LastTrap = GetTickCount();
        State.Chained = true;
        context.EFlags |= TrapFlag;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
}

LONG CALLBACK Step(EXCEPTION_POINTERS* exception)
{
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    CONTEXT& context = *exception->ContextRecord;
    if (code == EXCEPTION_BREAKPOINT) {
        return AtBreakpoint(exception);
    }
    if (code != EXCEPTION_SINGLE_STEP || !State.Armed) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    if (!State.Stepping || GetCurrentThreadId() != State.Thread) {
        // A trap flag left in pushed flags: ours, not the plug-in's.
        context.EFlags &= ~TrapFlag;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    // Stepping is slow: the checker hears of each quarter second it took
    // as of a host call, so that it is not counted in the call's time
    // limit, which is 1 s at the least.
    const DWORD now = GetTickCount();
    State.SteppedMs += State.Chained ? now - State.LastTrap : 0;
    State.LastTrap = now;
    State.Chained = false;
    if (State.SteppedMs >= 250) {
        State.SteppedMs = 0;
        ToChecker(Message::Alive, {});
    }
    const std::uintptr_t eip = context.Eip;
    const std::uintptr_t previous = State.Previous;
    Stepped(eip);
    State.Previous = 0;
    if (++State.Steps > MostSteps || (InCode(eip) && IsX87(CodeAt(eip)))) {
        State.Stepping = false;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (InCode(eip)) {
        State.Previous = eip;
        State.Chained = true;
        context.EFlags |= TrapFlag;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    // Left the code: returned from the export, or called out of the image,
    // which runs unstepped until it comes back.
    const bool returned = previous != 0 && IsReturn(CodeAt(previous));
    const std::uintptr_t back = *reinterpret_cast<const std::uint32_t*>(context.Esp);  // NOLINT(performance-no-int-to-ptr)
    if (!returned && context.Esp < State.EntryEsp && InCode(back)) {
        Plant(back);
    } else if (returned && context.Esp <= State.EntryEsp) {
        // A return into code outside the image from within: a callback of
        // the system's; what follows comes back through a breakpoint, if at all.
    } else {
        State.Stepping = false;
    }
    return EXCEPTION_CONTINUE_EXECUTION;
}

void SayField(const char* word, std::string_view rest)
{
    std::string text(word);
    text += ' ';
    text += rest;
    ToChecker(Message::Cover, text);
}

}  // namespace

namespace {

// Decimal digits, within reason; false for anything else or none.
bool ReadDecimal(std::string_view digits, std::uint32_t& value)
{
    value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9' || value > 100000) {
            return false;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return !digits.empty();
}

// "0,3,0,0,0,0,0,0,0": a call for each entry.
bool ReadFrom(std::string_view from, std::array<std::uint32_t, SteppedEntries>& calls)
{
    for (std::uint32_t& field : calls) {
        const std::size_t comma = from.find(',');
        if (!ReadDecimal(from.substr(0, comma), field)) {
            return false;
        }
        from = comma == std::string_view::npos ? std::string_view() : from.substr(comma + 1);
    }
    return from.empty();
}

}  // namespace

bool ReadStepPlan(std::string_view text, StepPlan& plan)
{
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == text.size()) {
        return false;
    }
    StepPlan read;
    if (!ReadDecimal(text.substr(0, dot), read.Calls)) {
        return false;
    }
    std::string_view exports = text.substr(dot + 1);
    if (const std::size_t second = exports.find('.'); second != std::string_view::npos) {
        if (!ReadFrom(exports.substr(second + 1), read.From)) {
            return false;
        }
        exports = exports.substr(0, second);
    }
    if (exports.empty()) {
        return false;
    }
    for (const char c : exports) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0 || read.Exports > 0xFFFFFFF) {
            return false;
        }
        read.Exports = read.Exports * 16 + static_cast<std::uint32_t>(digit);
    }
    plan = read;
    return true;
}

namespace {

// Where the code section lies, the COVER lines that say it, and the handler.
void SetUpTracer(HMODULE module, std::uint32_t preferredBase, const StepPlan& plan)
{
    using AddHandler = PVOID(WINAPI*)(ULONG, PVECTORED_EXCEPTION_HANDLER);
    const auto add = reinterpret_cast<AddHandler>(  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "AddVectoredExceptionHandler")));
    if (add == nullptr) {
        ToChecker(Message::Cover, "none this Windows has no AddVectoredExceptionHandler (Windows XP on)");
        return;
    }
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + static_cast<std::uintptr_t>(dos->e_lfanew));  // NOLINT(performance-no-int-to-ptr)
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (unsigned k = 0; k < nt->FileHeader.NumberOfSections; ++k, ++section) {  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
        if ((section->Characteristics & IMAGE_SCN_CNT_CODE) != 0) {
            State.CodeStart = base + section->VirtualAddress;
            State.CodeEnd = State.CodeStart + section->Misc.VirtualSize;  // NOLINT(cppcoreguidelines-pro-type-union-access): the header's own
            break;
        }
    }
    if (State.CodeStart == 0) {
        ToChecker(Message::Cover, "none the DLL has no code section");
        return;
    }
    State.Base = base;
    State.Plan = plan;
    const auto start = static_cast<std::uint32_t>(State.CodeStart - base);
    const auto size = static_cast<std::uint32_t>(State.CodeEnd - State.CodeStart);
    State.Reached.fill(CoverageMap(start, size));
    SayField("code", std::to_string(preferredBase) + " " + std::to_string(start) + " " + std::to_string(size));
    for (const PluginExport& e : PluginExports) {
        if (const FARPROC at = GetProcAddress(module, std::string(e.Name).c_str()); at != nullptr) {
            SayField("export", std::string(e.Name) + " " +
                                   std::to_string(reinterpret_cast<std::uintptr_t>(at) - base));
        }
    }
    if (const DWORD entry = nt->OptionalHeader.AddressOfEntryPoint; entry != 0) {
        State.EntryPoint = base + entry;
        SayField("export", std::string(SteppedEntryName(SteppedEntries - 1)) + " " + std::to_string(entry));
    }
    add(1, &Step);
}

// The loader's word of a DLL it has mapped, before its entry point runs.
struct LoaderText {
    USHORT Length;  // bytes
    USHORT Room;
    const wchar_t* Text;
};
struct LoadedDll {
    ULONG Flags;
    const LoaderText* FullName;
    const LoaderText* BaseName;
    void* Base;
    ULONG Size;
};
static_assert(sizeof(LoaderText) == 8 && offsetof(LoaderText, Text) == 4);
static_assert(sizeof(LoadedDll) == 20 && offsetof(LoadedDll, Base) == 12);
constexpr ULONG DllLoaded = 1;
using DllNotice = VOID(CALLBACK*)(ULONG, const LoadedDll*, void*);

// The plug-in the loader is to tell of.
struct AttachWatch {
    std::wstring Path;
    std::uint32_t PreferredBase = 0;
    StepPlan Plan;
    bool Traced = false;
};

AttachWatch Watch;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): the loader's callback's

VOID CALLBACK OnDllLoaded(ULONG reason, const LoadedDll* dll, void* /*context*/)
{
    if (reason != DllLoaded || Watch.Traced || dll->FullName == nullptr || dll->FullName->Text == nullptr) {
        return;
    }
    const std::wstring name(dll->FullName->Text, dll->FullName->Length / sizeof(wchar_t));
    if (lstrcmpiW(name.c_str(), Watch.Path.c_str()) != 0) {
        return;
    }
    SetUpTracer(static_cast<HMODULE>(dll->Base), Watch.PreferredBase, Watch.Plan);
    Watch.Traced = TraceEntryPoint();
}

}  // namespace

void StartTracer(HMODULE module, std::uint32_t preferredBase, const StepPlan& plan)
{
    if (plan.Calls == 0 || plan.Exports == 0 || State.Base != 0) {
        return;
    }
    SetUpTracer(module, preferredBase, plan);
}

AttachTrace::AttachTrace(const std::wstring& path, std::uint32_t preferredBase, const StepPlan& plan)
{
    if (plan.Calls == 0 || plan.Exports == 0) {
        return;
    }
    using Register = LONG(NTAPI*)(ULONG, DllNotice, void*, void**);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto add = ntdll == nullptr ? nullptr
                                      : reinterpret_cast<Register>(  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
                                            reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrRegisterDllNotification")));
    // The NOTE must not let a figure without DllMain pass for a whole one.
    const bool attachPlanned = (plan.Exports & (1U << EntryPointStepped)) != 0;
    if (add == nullptr) {
        if (attachPlanned) {
            ToChecker(Message::Cover, std::string(UnsteppedWord) +
                                          " DllMain's attach: this Windows has no LdrRegisterDllNotification "
                                          "(Windows Vista on)");
        }
        return;
    }
    Watch = {path, preferredBase, plan, false};
    if (add(0, &OnDllLoaded, nullptr, &cookie_) != 0) {
        cookie_ = nullptr;
        if (attachPlanned) {
            ToChecker(Message::Cover,
                      std::string(UnsteppedWord) + " DllMain's attach: LdrRegisterDllNotification refused");
        }
    }
}

AttachTrace::~AttachTrace()
{
    using Unregister = LONG(NTAPI*)(void*);
    if (cookie_ != nullptr) {
        const auto remove = reinterpret_cast<Unregister>(  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "LdrUnregisterDllNotification")));
        if (remove != nullptr) {
            remove(cookie_);
        }
    }
    if (Watch.Traced) {
        EndTraceCall();
    }
}

namespace {

bool TraceEntry(std::size_t index, const void* entry)
{
    const std::uint32_t bit = 1U << index;
    const std::uint32_t call = State.Seen.at(index)++;
    const std::uint32_t from = State.Plan.From.at(index);
    const bool later = from != 0 && call >= from && (State.Later & bit) == 0;
    if (State.Base == 0 || State.Stepped >= State.Plan.Calls || (State.Plan.Exports & bit) == 0 ||
        ((State.Done & bit) != 0 && !State.Fresh.at(index) && !later) ||
        !InCode(reinterpret_cast<std::uintptr_t>(entry))) {
        return false;
    }
    State.Later |= later ? bit : 0U;
    State.Done |= bit;
    State.Fresh.at(index) = false;
    ++State.Stepped;
    ++State.Calls.at(index);
    State.Export = index;
    State.Entry = reinterpret_cast<std::uintptr_t>(entry);
    State.Stepping = false;
    State.Previous = 0;
    State.Steps = 0;
    State.Thread = GetCurrentThreadId();
    State.Chained = false;
    State.SteppedMs = 0;
    State.Armed = true;
    Plant(State.Entry);
    return true;
}

}  // namespace

bool TraceCall(Export which, const void* entry)
{
    return TraceEntry(static_cast<std::size_t>(which), entry);
}

bool TraceEntryPoint()
{
    return State.EntryPoint != 0 &&
           TraceEntry(SteppedEntries - 1, reinterpret_cast<const void*>(State.EntryPoint));  // NOLINT(performance-no-int-to-ptr)
}

void EndTraceCall()
{
    State.Armed = false;
    State.Stepping = false;
    while (State.PlantedCount > 0) {
        const Breakpoint planted = State.Planted.at(--State.PlantedCount);
        WriteCodeByte(planted.Address, planted.Original);
    }
}

unsigned char CodeByte(const unsigned char* address)
{
    return PlantedOver(reinterpret_cast<std::uintptr_t>(address), *address);
}

void SayCoverage()
{
    for (std::size_t k = 0; k < State.Reached.size(); ++k) {
        if ((State.Done & (1U << k)) == 0) {
            continue;
        }
        // Lines within the message's room.
        const std::vector<CodeRange> runs = State.Reached.at(k).Runs();
        const std::string head = "reached " + std::string(SteppedEntryName(k)) + " " +
                                 std::to_string(State.Calls.at(k)) + " " + std::to_string(State.Instructions.at(k));
        std::size_t from = 0;
        do {
            const std::size_t count = std::min<std::size_t>(runs.size() - from, 100);
            ToChecker(Message::Cover, head + " " + RangesText(std::span(runs).subspan(from, count)));
            from += count;
        } while (from < runs.size());
    }
}

}  // namespace simhost::check
