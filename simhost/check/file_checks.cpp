#include "file_checks.h"

#include <algorithm>
#include <array>
#include <string>

#include "exports.h"

namespace simhost::check {

namespace {

// Part of every Windows the host runs on; anything else is a file the
// sysop must put beside the plug-in.
bool PartOfWindows(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    static const std::array<const char*, 22> system{
        "kernel32.dll", "user32.dll",   "gdi32.dll",    "advapi32.dll", "shell32.dll",  "ole32.dll",
        "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "ws2_32.dll",   "wsock32.dll",  "winmm.dll",
        "version.dll",  "msvcrt.dll",   "ntdll.dll",    "shlwapi.dll",  "imm32.dll",    "winspool.drv",
        "mpr.dll",      "netapi32.dll", "rpcrt4.dll",   "crypt32.dll"};
    return name.starts_with("api-ms-win-") ||
           std::any_of(system.begin(), system.end(), [&](const char* known) { return name == known; });
}

}  // namespace

// Only a 32-bit DLL reaches the checks: the checker refuses anything else.
Verdict Is32BitDll(const PeFacts& /*facts*/)
{
    return {};
}

Verdict Imports(const PeFacts& facts)
{
    std::string imports;
    for (const ImportedDll& dll : facts.Imports) {
        std::string functions;
        for (const std::string& function : dll.Functions) {
            functions += (functions.empty() ? "" : " ") + function;
        }
        imports += (imports.empty() ? "" : "; ") + dll.Name + ": " + functions;
    }
    return {Outcome::Pass, imports.empty() ? "none" : imports};
}

Verdict NoTlsDirectory(const PeFacts& facts)
{
    if (!facts.HasTlsDirectory) {
        return {};
    }
    return {Outcome::Note, "it has a thread-local-storage directory: Windows 95, 98 and ME cannot load it with "
                           "LoadLibrary"};
}

Verdict OnlyWindowsDlls(const PeFacts& facts)
{
    std::string shipped;
    for (const ImportedDll& dll : facts.Imports) {
        if (!PartOfWindows(dll.Name)) {
            shipped += (shipped.empty() ? "" : ", ") + dll.Name;
        }
    }
    if (shipped.empty()) {
        return {};
    }
    return {Outcome::Note, "it needs " + shipped + ", not part of Windows: ship it with the plug-in, for the host's folder"};
}

Verdict BaseRelocations(const PeFacts& facts)
{
    if (facts.HasRelocations) {
        return {};
    }
    return {Outcome::Fail,
            "it has no base relocations: it cannot be moved, and fails to load when another DLL has taken its address"};
}

template <std::size_t Which>
Verdict ExportedByName(const PeFacts& facts)
{
    const std::string wanted(PluginExports.at(Which).Name);
    const auto exact = std::find_if(facts.Exports.begin(), facts.Exports.end(),
                                    [&](const ExportedName& e) { return e.Name == wanted; });
    if (exact != facts.Exports.end()) {
        return {Outcome::Pass, "ordinal " + std::to_string(exact->Ordinal)};
    }
    Verdict verdict{Outcome::Fail, "no export " + wanted};
    const auto decorated = std::find_if(facts.Exports.begin(), facts.Exports.end(), [&](const ExportedName& e) {
        return e.Name == "_" + wanted || e.Name.starts_with(wanted + "@") || e.Name.starts_with("_" + wanted + "@");
    });
    if (decorated != facts.Exports.end()) {
        verdict.Reason += ", only the decorated " + decorated->Name + " (ordinal " + std::to_string(decorated->Ordinal) + ")";
    }
    return verdict;
}

template Verdict ExportedByName<0>(const PeFacts& facts);
template Verdict ExportedByName<1>(const PeFacts& facts);
template Verdict ExportedByName<2>(const PeFacts& facts);
template Verdict ExportedByName<3>(const PeFacts& facts);
template Verdict ExportedByName<4>(const PeFacts& facts);
template Verdict ExportedByName<5>(const PeFacts& facts);
template Verdict ExportedByName<6>(const PeFacts& facts);
template Verdict ExportedByName<7>(const PeFacts& facts);

}  // namespace simhost::check
