// The checks on the file itself, from what it tells the loader before any
// of its code runs: plain C++ on the facts read from its bytes.
#pragma once

#include <cstddef>

#include "simhost/check/words/outcome.h"
#include "simhost/check/file/pe_file.h"

namespace simhost::check {

[[nodiscard]] Verdict Is32BitDll(const PeFacts& facts);
[[nodiscard]] Verdict Imports(const PeFacts& facts);
[[nodiscard]] Verdict ImportsInOldWindows(const PeFacts& facts);
[[nodiscard]] Verdict NoTlsDirectory(const PeFacts& facts);
[[nodiscard]] Verdict OnlyWindowsDlls(const PeFacts& facts);
[[nodiscard]] Verdict BaseRelocations(const PeFacts& facts);
[[nodiscard]] Verdict OrdinalsOfTheHost(const PeFacts& facts);
// The export of PluginExports at that place, by its undecorated name.
template <std::size_t Which>
[[nodiscard]] Verdict ExportedByName(const PeFacts& facts);

}  // namespace simhost::check
