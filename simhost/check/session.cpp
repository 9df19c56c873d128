#include "session.h"

#include <array>
#include <cctype>
#include <cstring>

#include "check_table.h"
#include "child_runtime.h"
#include "simhost/cp932.h"
#include "simhost/files.h"
#include "simhost/trace.h"
#include "stdcall_thunk.h"

namespace simhost::check {

namespace {

using quobrell::thunk::ThunkFrame;

// What the callee finds in the callee-saved registers; none is a usable
// address.
constexpr std::array<std::uint32_t, 4> Sentinels{0xB1B1B1B1, 0x51515151, 0xD1D1D1D1, 0xBEBEBEBE};
constexpr std::array<const char*, 4> RegisterNames{"EBX", "ESI", "EDI", "EBP"};
constexpr std::array<std::string_view, 4> RegisterChecks{conv::EbxKept, conv::EsiKept, conv::EdiKept, conv::EbpKept};
// Bit 6 of the x87 control word is reserved and reads as set.
constexpr std::uint32_t FpuControlBits = 0x1F3F;

std::string Hex4(std::uint32_t value)
{
    return "0x" + HexWord(value).substr(6);
}

// A rule of the calling convention broken, under the check of its row.
void Broke(std::string_view check, const std::string& reason)
{
    Say(Message::Convention, std::string(check) + " " + reason);
}

// Calls through the thunk and says every rule of the calling convention the
// callee broke. `bytesCheck` names the argument-bytes check.
std::uint32_t Checked(const void* function, const std::vector<std::uint32_t>& words, std::uint32_t expectedBytes,
                      const std::string& doing, std::string_view bytesCheck, bool floatingPointOnly)
{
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
    Say(Message::Doing, doing);
    const std::uint32_t eax = QuobrellStdcallThunk(&frame);

    const std::string_view fpuCheck = floatingPointOnly ? conv::FpuControlWordKeptByLoad : conv::FpuControlWordKept;
    const std::string_view mxcsrCheck = floatingPointOnly ? conv::MxcsrKeptByLoad : conv::MxcsrKept;
    if ((frame.FpuControlFound & FpuControlBits) != (HostFpuControl & FpuControlBits)) {
        Broke(fpuCheck, doing + " changed the x87 control word from " + Hex4(HostFpuControl) + " to " +
                            Hex4(frame.FpuControlFound & FpuControlBits));
    }
    if ((frame.Controls & quobrell::thunk::LoadMxcsr) != 0 && frame.MxcsrFound != HostMxcsr) {
        Broke(mxcsrCheck, doing + " changed MXCSR from " + Hex4(HostMxcsr) + " to " + Hex4(frame.MxcsrFound));
    }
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

Session::Session(const std::string& path)
{
    bool valid = false;
    const std::wstring wide = Utf8ToUtf16(path, valid);
    std::string ansi(static_cast<std::size_t>(WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr,
                                                                    nullptr)),
                     '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, ansi.data(), static_cast<int>(ansi.size()), nullptr, nullptr);
    const std::vector<std::uint32_t> words{static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(ansi.c_str()))};
    const std::uint32_t module = Checked(reinterpret_cast<const void*>(&LoadLibraryA), words, 4, "LoadLibraryA", "",
                                         true);
    module_ = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(module));  // NOLINT(performance-no-int-to-ptr): EAX
    if (module_ == nullptr) {
        problem_ = "LoadLibraryA failed: " + SystemMessage(GetLastError());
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
    if (module_ == nullptr) {
        return;
    }
    const std::vector<std::uint32_t> words{static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(module_))};
    module_ = nullptr;
    Checked(reinterpret_cast<const void*>(&FreeLibrary), words, 4, "FreeLibrary", "", true);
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
    return Checked(function, words, e.ArgumentBytes, doing, e.BytesCheck, false);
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
    const quobrell::THostInterface record = host.RecordFor(channel);
    std::vector<std::uint32_t> words(1 + sizeof record / sizeof(std::uint32_t));
    words[0] = static_cast<std::uint32_t>(channel);
    std::memcpy(&words[1], &record, sizeof record);
    host.Created(channel);
    host.Serving(channel);
    const std::uint32_t instance = Invoke(Export::Create, "Create(" + std::to_string(channel) + ")", words);
    host.Serving(std::nullopt);
    return instance;
}

void Session::Call(CheckHost& host, std::int32_t channel)
{
    host.Serving(channel);
    Invoke(Export::Call, "Call(" + std::to_string(channel) + ")", {static_cast<std::uint32_t>(channel)});
    host.Serving(std::nullopt);
}

void Session::Free(CheckHost& host, std::int32_t channel)
{
    host.Serving(channel);
    Invoke(Export::Free, "Free(" + std::to_string(channel) + ")", {static_cast<std::uint32_t>(channel)});
    host.Serving(std::nullopt);
    host.Freed(channel);
}

}  // namespace simhost::check
