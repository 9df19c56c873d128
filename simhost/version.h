// What simhost --version says: the version, and the commit the program was
// built from with that commit's own date (simhost/build_version.cmake).
#pragma once

#include <string_view>

namespace simhost {

// One line, without its end: "simhost 1.00 (Quobrell), built from commit
// 6b07cc3... of 2026-12-21 10:58:11 UTC".
extern const std::string_view VersionText;

}  // namespace simhost
