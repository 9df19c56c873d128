#include "simhost/check/harness/session.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>

#include "simhost/check/words/check_names.h"
#include "simhost/check/harness/child_runtime.h"
#include "simhost/cp932.h"
#include "simhost/files.h"
#include "simhost/trace.h"
#include "simhost/check/harness/stack_use.h"
#include "simhost/check/harness/stdcall_thunk.h"
#include "simhost/check/harness/tracer.h"

namespace simhost::check {

namespace {

using quobrell::thunk::ThunkFrame;

// What the callee finds in the callee-saved registers; none is a usable
// address.
constexpr std::array<std::uint32_t, 4> Sentinels{0xB1B1B1B1, 0x51515151, 0xD1D1D1D1, 0xBEBEBEBE};
constexpr std::array<const char*, 4> RegisterNames{"EBX", "ESI", "EDI", "EBP"};
constexpr std::array<std::string_view, 4> RegisterChecks{conv::EbxKept, conv::EsiKept, conv::EdiKept, conv::EbpKept};
// The stack alignments a host's calls come with, ESP mod 16 at entry: the
// one GCC-built code expects first, then the three others a Delphi host
// gives as well.
constexpr std::array<std::uint32_t, 4> Alignments{12, 8, 4, 0};
constexpr std::uint32_t NoCall = 16;
// The x87 status word's exception flags; the tag word of an empty stack.
constexpr std::uint32_t FpuExceptionFlags = 0x3F;
constexpr std::uint32_t FpuEmptyTags = 0xFFFF;

std::uint32_t CallAlignment = NoCall;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): for the crash filter

std::size_t ValuesOnStack(std::uint32_t tags)
{
    std::size_t values = 0;
    for (unsigned shift = 0; shift < 16; shift += 2) {
        values += ((tags >> shift) & 3U) != 3U ? 1 : 0;
    }
    return values;
}

std::string ExceptionFlags(std::uint32_t flags)
{
    static constexpr std::array<const char*, 6> names{"invalid operation", "denormal", "zero divide",
                                                      "overflow", "underflow", "precision"};
    std::string shown;
    for (std::size_t bit = 0; bit < names.size(); ++bit) {
        if ((flags & (1U << bit)) != 0) {
            shown += (shown.empty() ? "" : ", ") + std::string(names.at(bit));
        }
    }
    return shown;
}

// A rule of the calling convention broken, under the check of its row.
void Broke(std::string_view check, const std::string& reason)
{
    ToChecker(Message::Convention, std::string(check) + " " + reason);
}

// What the x87 unit holds that the host's next floating-point instruction
// would trip on: a value on its stack, an exception the host's control
// word leaves unmasked.
void SayFpuLeft(const ThunkFrame& frame, const std::string& doing)
{
    if (frame.FpuTagFound != FpuEmptyTags) {
        Broke(conv::X87StackEmpty, doing + " left " + Count(ValuesOnStack(frame.FpuTagFound), "value") +
                                       " on the x87 stack (tag word " + Hex4(frame.FpuTagFound) + ")");
    }
    const std::uint32_t pending = frame.FpuStatusFound & FpuExceptionFlags & ~std::uint32_t{HostFpuControl};
    if (pending != 0) {
        Broke(conv::X87NoPendingException, doing + " left " + ExceptionFlags(pending) +
                                               " pending, unmasked in the host's control word (status word " +
                                               Hex4(frame.FpuStatusFound) + ")");
    }
}

// A call that reached deeper than a host's thread may well allow, once:
// later ones most likely repeat it.
void SayStackUse(std::size_t reached, const std::string& doing)
{
    static bool said = false;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
    if (reached == 0 || said) {
        return;
    }
    said = true;
    Broke(StackWithin256KiB, doing + " used " + std::to_string((reached + 1023) / 1024) + " KiB of stack, over the " +
                                 std::to_string(StackHazardBytes >> 10U) + " KiB a call may take of a host thread's " +
                                 std::to_string(HostStackBytes >> 20U) + " MiB");
}

// Calls through the thunk and says every rule of the calling convention the
// callee broke. `bytesCheck` names the argument-bytes check; a load or a
// free is no export call and has no alignment of its own.
std::uint32_t Checked(const void* function, const std::vector<std::uint32_t>& words, std::uint32_t expectedBytes,
                      const std::string& doing, std::string_view bytesCheck, std::uint32_t alignment)
{
    const bool floatingPointOnly = alignment == NoCall;
    ThunkFrame frame{};
    frame.Function = function;
    frame.Arguments = words.data();
    frame.ArgumentBytes = static_cast<std::uint32_t>(words.size() * sizeof(std::uint32_t));
    std::memcpy(frame.Load, Sentinels.data(), sizeof frame.Load);
    frame.FpuControl = HostFpuControl;
    frame.Controls = quobrell::thunk::LoadFpuControl;
    if (HasSse()) {
        frame.Mxcsr = HostMxcsr;
        frame.Controls |= quobrell::thunk::LoadMxcsr;
    }
    frame.StackSkew = floatingPointOnly ? 0 : quobrell::thunk::SkewFor(alignment);
    ToChecker(Message::Doing, doing);
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): one per process, on its one thread
    static StackWatch watch;
    watch.Arm();
    CallAlignment = alignment;
    const std::uint32_t eax = QuobrellStdcallThunk(&frame);
    CallAlignment = NoCall;
    SayStackUse(watch.Reached(), doing);

    const std::string_view fpuCheck = floatingPointOnly ? conv::FpuControlWordKeptByLoad : conv::FpuControlWordKept;
    const std::string_view mxcsrCheck = floatingPointOnly ? conv::MxcsrKeptByLoad : conv::MxcsrKept;
    if ((frame.FpuControlFound & FpuControlBits) != (HostFpuControl & FpuControlBits)) {
        Broke(fpuCheck, doing + " changed the x87 control word from " + Hex4(HostFpuControl) + " to " +
                            Hex4(frame.FpuControlFound));
    }
    if ((frame.Controls & quobrell::thunk::LoadMxcsr) != 0 &&
        (frame.MxcsrFound & MxcsrControlBits) != (HostMxcsr & MxcsrControlBits)) {
        Broke(mxcsrCheck, doing + " changed MXCSR's controls from " + Hex4(HostMxcsr) + " to " +
                              Hex4(frame.MxcsrFound));
    }
    SayFpuLeft(frame, doing);
    if (floatingPointOnly) {
        return eax;
    }
    const auto shift = static_cast<std::int32_t>(frame.EspAfter - frame.EspBefore);
    if (shift != 0) {
        Broke(bytesCheck, doing + " removed " + std::to_string(static_cast<std::int64_t>(expectedBytes) + shift) +
                              " bytes of arguments, not " + std::to_string(expectedBytes));
    }
    for (std::size_t r = 0; r < Sentinels.size(); ++r) {
        if (frame.Found[r] != Sentinels.at(r)) {
            Broke(RegisterChecks.at(r), doing + " changed " + RegisterNames.at(r) + " from " +
                                            HexWord(Sentinels.at(r)) + " to " + HexWord(frame.Found[r]));
        }
    }
    if ((frame.EflagsFound & quobrell::thunk::DirectionFlag) != 0) {
        Broke(conv::DirectionFlagClear, doing + " returned with the direction flag set");
    }
    return eax;
}

}  // namespace

bool HasSse()
{
    static const bool sse = IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE) != FALSE;
    return sse;
}

std::uint32_t CallAlignmentNow()
{
    return CallAlignment;
}

std::string RealignedText(const RealignedCall& call)
{
    return std::string(Exported(call.Which).Name) + "." + std::to_string(call.Call) + "." +
           std::to_string(call.Alignment);
}

bool ReadRealigned(std::string_view text, RealignedCall& call)
{
    const std::size_t dot = text.find('.');
    const std::size_t second = dot == std::string_view::npos ? dot : text.find('.', dot + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    const auto* named = std::find_if(PluginExports.begin(), PluginExports.end(),
                                     [&](const PluginExport& e) { return e.Name == text.substr(0, dot); });
    std::uint32_t number = 0;
    std::uint32_t alignment = 0;
    const auto read = [](std::string_view digits, std::uint32_t& value) {
        const char* end = digits.data() + digits.size();
        const auto [stop, error] = std::from_chars(digits.data(), end, value);
        return error == std::errc() && stop == end;
    };
    if (named == PluginExports.end() || !read(text.substr(dot + 1, second - dot - 1), number) ||
        !read(text.substr(second + 1), alignment) ||
        std::find(Alignments.begin(), Alignments.end(), alignment) == Alignments.end()) {
        return false;
    }
    call = {static_cast<Export>(named - PluginExports.begin()), number, alignment};
    return true;
}

std::optional<PreferredPlace> ReadPreferredPlace(const std::string& path)
{
    const Result<FileStart> start = ReadFileStart(path, DllHeadersRead);
    if (!start.Ok()) {
        return std::nullopt;
    }
    const std::string_view bytes = start.Value().Bytes;
    const std::uint32_t header = LittleEndianField(bytes, 0x3C, 4);
    constexpr std::uint32_t relocationsStripped = 0x0001;
    constexpr std::uint64_t optional = 24;
    constexpr std::uint64_t relocationDirectory = 96 + 8 * 5;
    const bool stripped = (LittleEndianField(bytes, header + 22ULL, 2) & relocationsStripped) != 0;
    const std::uint32_t relocationBytes = LittleEndianField(bytes, header + optional + relocationDirectory + 4, 4);
    return PreferredPlace{LittleEndianField(bytes, header + optional + 28, 4),
                          LittleEndianField(bytes, header + optional + 56, 4), !stripped && relocationBytes != 0};
}

Session::Session(const std::string& path, std::uint32_t rotation)
    : rotation_(rotation), place_(ReadPreferredPlace(path))
{
    // A host has loaded other DLLs by the time it loads a plug-in, and
    // Delphi's default base is taken by the host's own program: the loader
    // moves a plug-in that can be moved, so it is moved here too.
    if (place_ && place_->Movable) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the address the file asks for
        taken_ = VirtualAlloc(reinterpret_cast<void*>(static_cast<std::uintptr_t>(place_->Base)), place_->Size,
                              MEM_RESERVE, PAGE_NOACCESS);
    }
    bool valid = false;
    const std::wstring wide = Utf8ToUtf16(path, valid);
    std::string ansi(static_cast<std::size_t>(WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr,
                                                                    nullptr)),
                     '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, ansi.data(), static_cast<int>(ansi.size()), nullptr, nullptr);
    const std::vector<std::uint32_t> words{static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(ansi.c_str()))};
    const std::uint32_t module = Checked(reinterpret_cast<const void*>(&LoadLibraryA), words, 4, "LoadLibraryA", "",
                                         NoCall);
    module_ = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(module));  // NOLINT(performance-no-int-to-ptr): EAX
    if (module_ == nullptr) {
        loadError_ = GetLastError();
        problem_ = "LoadLibraryA failed: " + SystemMessage(loadError_);
        return;
    }
    // The file named, not one of the same name loaded before it.
    std::array<wchar_t, MAX_PATH + 1> loaded{};  // the last stays the NUL that XP may leave out
    GetModuleFileNameW(module_, loaded.data(), static_cast<DWORD>(loaded.size() - 1));
    if (lstrcmpiW(loaded.data(), wide.c_str()) != 0) {
        problem_ = "LoadLibraryA loaded " + Utf16ToUtf8(loaded.data(), valid) + ", not the file named";
        Unload();
    }
}

Session::~Session()
{
    Unload();
}

void Session::Unload()
{
    if (module_ != nullptr) {
        const std::vector<std::uint32_t> words{static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(module_))};
        module_ = nullptr;
        ExportWithoutChannel("FreeLibrary, from DllMain");
        const bool traced = TraceEntryPoint();
        Checked(reinterpret_cast<const void*>(&FreeLibrary), words, 4, "FreeLibrary", "", NoCall);
        if (traced) {
            EndTraceCall();
        }
        ExportWithoutChannel({});
    }
    if (taken_ != nullptr) {
        VirtualFree(taken_, 0, MEM_RELEASE);
        taken_ = nullptr;
    }
}

bool Session::InPreferredPlaceOnly(std::uint32_t address) const
{
    const auto loaded = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(module_));
    return place_.has_value() && loaded != place_->Base && address >= place_->Base &&
           address - place_->Base < place_->Size;
}

std::optional<std::string> Session::Missing() const
{
    for (const PluginExport& e : PluginExports) {
        if (GetProcAddress(module_, std::string(e.Name).c_str()) == nullptr) {
            return std::string(e.Name);
        }
    }
    return std::nullopt;
}

std::uint32_t Session::Invoke(Export which, const std::string& doing, const std::vector<std::uint32_t>& words)
{
    const PluginExport& e = Exported(which);
    const void* function = reinterpret_cast<const void*>(GetProcAddress(module_, std::string(e.Name).c_str()));
    const std::uint32_t call = calls_.at(static_cast<std::size_t>(which))++;
    const bool channelled = which == Export::Create || which == Export::Call || which == Export::Free;
    if (!channelled) {
        ExportWithoutChannel(doing);
    }
    const bool traced = TraceCall(which, function);
    const bool realigned = realigned_.has_value() && realigned_->Which == which && realigned_->Call == call;
    const std::uint32_t eax = Checked(function, words, e.ArgumentBytes, doing, e.BytesCheck,
                                      realigned ? realigned_->Alignment
                                                : Alignments.at((call + rotation_) % Alignments.size()));
    if (traced) {
        EndTraceCall();
    }
    if (!channelled) {
        ExportWithoutChannel({});
    }
    return eax;
}

std::uint32_t Session::Name()
{
    return Invoke(Export::Name, "Name()", {});
}

std::uint32_t Session::Information()
{
    return Invoke(Export::Information, "Information()", {});
}

void Session::InstallInformation(void* record)
{
    Invoke(Export::InstallInformation, "InstallInformation(record)",
           {static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(record))});
}

void Session::Setup()
{
    Invoke(Export::Setup, "Setup()", {});
}

std::uint8_t Session::IsCalled()
{
    return static_cast<std::uint8_t>(Invoke(Export::IsCalled, "IsCalled()", {}) & 0xFFU);
}

std::uint32_t Session::Create(CheckHost& host, std::int32_t channel)
{
    const zelvane::THostInterface record = host.RecordFor(channel);
    std::vector<std::uint32_t> words(1 + sizeof record / sizeof(std::uint32_t));
    words[0] = static_cast<std::uint32_t>(channel);
    std::memcpy(&words[1], &record, sizeof record);
    const std::string doing = "Create(" + std::to_string(channel) + ")";
    host.Serving(channel, doing);
    const std::uint32_t instance = Invoke(Export::Create, doing, words);
    host.Serving(std::nullopt);
    return instance;
}

void Session::Call(CheckHost& host, std::int32_t channel)
{
    const std::string doing = "Call(" + std::to_string(channel) + ")";
    host.Serving(channel, doing);
    Invoke(Export::Call, doing, {static_cast<std::uint32_t>(channel)});
    host.Serving(std::nullopt);
}

void Session::Free(CheckHost& host, std::int32_t channel)
{
    const std::string doing = "Free(" + std::to_string(channel) + ")";
    host.Serving(channel, doing);
    Invoke(Export::Free, doing, {static_cast<std::uint32_t>(channel)});
    host.Serving(std::nullopt);
    host.Freed(channel);
}

}  // namespace simhost::check
