// The checker's results for machines: one JSON document (--json) and JUnit
// XML (--junit), from the same results as the lines a person reads. Every
// text in them is valid UTF-8, the plug-in's with its control characters in
// caret form. The JSON's schema is in docs/checker-json.md. Plain C++.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "simhost/check/file/pe_file.h"
#include "simhost/check/report/report.h"

namespace simhost::check {

struct MachineRecord {
    std::string_view File;   // as the last line names it
    std::string_view Path;   // the full path checked
    std::string_view Bytes;  // the whole file, for its SHA-256
    std::span<const ImportedDll> Imports;
    std::span<const Reported> Checks;
    Tally Counts;
    std::string_view Verdict;  // the last line
    int ExitStatus = 0;
    std::uint32_t Milliseconds = 0;
    bool Strict = false;
    std::uint32_t Seed = 0;    // of the export sequences
    std::uint32_t Budget = 0;  // the export calls that may be stepped
    std::string_view Coverage;  // a JSON object, CoverageTally::Json
};

[[nodiscard]] std::string JsonReport(const MachineRecord& record);
[[nodiscard]] std::string JunitReport(const MachineRecord& record);

}  // namespace simhost::check
