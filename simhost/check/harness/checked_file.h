// The plug-in's file as the checker reads it: whole, once, before any check
// runs, and refused when it is no DLL the host could load.
#pragma once

#include <string>

#include "simhost/check/file/pe_file.h"
#include "simhost/result.h"

namespace simhost::check {

// What the whole file at `path`, read into `bytes`, tells the loader; the
// problem, naming the file as `shown`, when it is no plug-in the host could
// load.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
[[nodiscard]] Result<PeFacts> ReadCheckedFile(const std::string& path, const std::string& shown, std::string& bytes);

}  // namespace simhost::check
