#include "plugin.h"

#include <array>
#include <optional>
#include <utility>

#include "cp932.h"
#include "files.h"
#include "messages.h"
#include "trace.h"

namespace simhost {

namespace {

// LoadLibraryA takes the path in the system's ANSI code page, which may be
// UTF-8 itself (a Windows 10 option).
bool ToAnsi(const std::string& utf8, std::string& ansi)
{
    bool valid = false;
    const std::wstring wide = Utf8ToUtf16(utf8, valid);
    std::optional<std::string> converted = valid ? ToCodePage(wide, GetACP()) : std::nullopt;
    if (!converted.has_value()) {
        return false;
    }
    ansi = std::move(*converted);
    return true;
}

template <typename Proc>
bool Find(HMODULE module, const char* name, Proc& proc)
{
    proc = reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return proc != nullptr;
}

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
Result<std::unique_ptr<PlugIn>> PlugIn::Load(const std::string& path, const std::string& shown)
{
    using Loaded = Result<std::unique_ptr<PlugIn>>;
    std::string ansi;
    if (!ToAnsi(path, ansi)) {
        return Loaded::Failure(Say(Text::PathNotAnsi, {shown}));
    }
    // The loader's own reason for a file that is no DLL at all is a bare
    // "bad format" whatever the file is.
    const Result<FileStart> start = ReadFileStart(path, DllHeadersRead);
    if (!start.Ok()) {
        return Loaded::Failure(Say(Text::CannotLoad, {shown, start.Problem()}));
    }
    if (const std::optional<std::string> problem = WhyNotA32BitDll(start.Value().Bytes, start.Value().Size)) {
        return Loaded::Failure(Say(Text::CannotLoad, {shown, *problem}));
    }
    HMODULE module = LoadLibraryA(ansi.c_str());
    if (module == nullptr) {
        return Loaded::Failure(Say(Text::CannotLoad, {shown, SystemMessage(GetLastError())}));
    }
    std::unique_ptr<PlugIn> plugIn(new PlugIn);  // the constructor is private to Load
    plugIn->module_ = module;
    const std::array<std::pair<const char*, bool>, 8> found = {{
        {"Name", Find(module, "Name", plugIn->Name)},
        {"Information", Find(module, "Information", plugIn->Information)},
        {"InstallInformation", Find(module, "InstallInformation", plugIn->InstallInformation)},
        {"Create", Find(module, "Create", plugIn->Create)},
        {"Call", Find(module, "Call", plugIn->Call)},
        {"Free", Find(module, "Free", plugIn->Free)},
        {"IsCalled", Find(module, "IsCalled", plugIn->IsCalled)},
        {"Setup", Find(module, "Setup", plugIn->Setup)},
    }};
    for (const auto& [name, present] : found) {
        if (!present) {
            return Loaded::Failure(Say(Text::ExportsNo, {shown, name}));
        }
    }
    return plugIn;
}

PlugIn::~PlugIn()
{
    FreeLibrary(module_);
}

}  // namespace simhost
