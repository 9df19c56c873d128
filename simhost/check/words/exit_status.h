// The checker's exit statuses, defined once; their values are promised to
// scripts and stay. Plain C++.
#pragma once

namespace simhost::check {

inline constexpr int ChecksHeld = 0;     // none broke; WARNs, if any, left open
inline constexpr int ChecksBroke = 1;    // a FAIL, or under --strict a WARN
inline constexpr int NotADll = 2;        // a file the host could not load
inline constexpr int BadRequest = 2;     // a bad option, a glob matching no check, an output not opened
inline constexpr int ChecksNotRun = 3;   // none broke, but some could not run
inline constexpr int CheckerFailed = 4;  // the checker itself could not go on

}  // namespace simhost::check
