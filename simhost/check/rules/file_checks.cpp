#include "simhost/check/rules/file_checks.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "simhost/check/words/exports.h"
#include "simhost/check/file/ordinals.h"
#include "simhost/check/words/report_text.h"
#include "simhost/check/file/windows_versions.h"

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
    // Two lines' worth: the JSON report gives the list whole.
    constexpr std::size_t room = 2 * ReportColumns - 20;
    const std::size_t perDll = std::max<std::size_t>(40, room / std::max<std::size_t>(1, facts.Imports.size()));
    std::vector<std::string> dlls;
    for (const ImportedDll& dll : facts.Imports) {
        std::vector<std::string> functions(dll.Functions.size());
        std::transform(dll.Functions.begin(), dll.Functions.end(), functions.begin(),
                       [](const std::string& function) { return Escaped(function); });
        const std::string name = Escaped(dll.Name);
        dlls.push_back(name + ": " + CutList(functions, " ", perDll > Columns(name) + 2 ? perDll - Columns(name) - 2 : 1));
    }
    return {Outcome::Pass, dlls.empty() ? "none" : CutList(dlls, "; ", room)};
}

Verdict ImportsInOldWindows(const PeFacts& facts)
{
    const WindowsTable& known = KnownWindows();
    std::vector<std::string> lacking;
    std::map<Windows, std::vector<std::string>> documentedFrom;  // by the page's floor
    std::vector<std::string> unknown;
    const auto judge = [&](const std::string& name, const std::optional<WindowsSince>& since) {
        if (!since.has_value()) {
            unknown.push_back(Escaped(name));
        } else if (since->Floor && since->First > Windows::Nt4) {
            documentedFrom[since->First].push_back(Escaped(name));
        } else if (!since->Floor && since->First > Windows::Win95) {
            lacking.push_back(Escaped(name) + " (first in " + std::string(WindowsName(since->First)) + ")");
        }
    };
    for (const ImportedDll& dll : facts.Imports) {
        const std::optional<WindowsSince> dllSince = FirstWindowsOfDll(known, dll.Name);
        // The DLL's own line, where it has one; its functions one by one.
        if (dllSince.has_value()) {
            judge(dll.Name, dllSince);
        }
        for (const std::string& function : dll.Functions) {
            judge(function, FirstWindowsOf(known, dll.Name, function));
        }
        if (!dllSince.has_value() && dll.Functions.empty()) {
            judge(dll.Name, std::nullopt);
        }
    }
    constexpr std::size_t room = ReportColumns;
    std::vector<std::string> parts;
    if (!lacking.empty()) {
        parts.push_back("Windows 95, 98, ME or NT 4.0 lack " + CutList(lacking, ", ", 2 * room));
    }
    for (const auto& [first, names] : documentedFrom) {
        parts.push_back("documented only from " + std::string(WindowsName(first)) + " on, so not known before: " +
                        std::to_string(names.size()) + " (" + CutList(names, " ", room) + ")");
    }
    if (!unknown.empty()) {
        parts.push_back("not known at all: " + std::to_string(unknown.size()) + " (" + CutList(unknown, " ", room) + ")");
    }
    if (parts.empty()) {
        return {};
    }
    std::string reason;
    for (const std::string& part : parts) {
        reason += (reason.empty() ? "" : "; ") + part;
    }
    return {Outcome::Note, reason};
}

Verdict NoTlsDirectory(const PeFacts& facts)
{
    if (!facts.HasTlsDirectory) {
        return {};
    }
    return {Outcome::Note, ThreadLocalStorageNote()};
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

Verdict OrdinalsOfTheHost(const PeFacts& facts)
{
    const std::vector<OrdinalMismatch> off = OrdinalsOffTable(facts.Exports);
    if (off.empty()) {
        return {};
    }
    return {Outcome::Warn, DescribeMismatches(off) + ": a host that imports by ordinal calls another function"};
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
