// What a DLL file tells the loader before any of its code runs: the DLLs
// and functions it imports, its exports with their ordinals, and whether it
// has a thread-local-storage directory and base relocations. Read from the
// file's bytes, never by loading it; plain C++, so that it is fuzzed on
// Linux. Whatever the file holds, the facts are bounded by the limits below:
// a file past them is refused, never read at length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/result.h"

namespace simhost::check {

// Far above any plug-in (one imports a few hundred functions and exports
// eight), far below what would take the checker's memory.
inline constexpr std::size_t MostImportedDlls = 256;
inline constexpr std::size_t MostImportedFunctions = 4096;  // of all the DLLs together
inline constexpr std::size_t MostExports = 4096;
inline constexpr std::size_t MostNameBytes = 1024;  // a DLL's or a function's name

struct ImportedDll {
    std::string Name;
    std::vector<std::string> Functions;  // "#12" for one imported by ordinal
};

struct ExportedName {
    std::string Name;
    std::uint32_t Ordinal = 0;
};

struct PeFacts {
    std::vector<ImportedDll> Imports;
    std::vector<ExportedName> Exports;
    bool HasTlsDirectory = false;
    bool HasRelocations = false;
};

// The whole file; the problem says what in it is broken, or which limit it
// passes.
[[nodiscard]] Result<PeFacts> ReadPeFacts(std::string_view file);

}  // namespace simhost::check
