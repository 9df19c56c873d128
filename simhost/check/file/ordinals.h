// The ordinals the host may import the eight exports by, and which of a
// DLL's exports have others: a host that imports by ordinal would get
// another function, or none.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/check/file/pe_file.h"

namespace simhost::check {

struct HostOrdinal {
    std::string_view Name;
    std::uint32_t Ordinal;
};

// As boundary/quobrell.def gives them (a test holds the two together).
inline constexpr std::array<HostOrdinal, 8> HostOrdinals{{
    {"IsCalled", 1}, {"Call", 2}, {"Free", 3}, {"Create", 4},
    {"Setup", 5}, {"Information", 6}, {"InstallInformation", 7}, {"Name", 8},
}};

struct OrdinalMismatch {
    std::string Name;
    std::uint32_t Ordinal = 0;      // the DLL's
    std::uint32_t HostOrdinal = 0;  // the table's
};

// The exports named as the host names them whose ordinal differs from the
// table's, in the table's order; an export missing is not one of them.
[[nodiscard]] std::vector<OrdinalMismatch> OrdinalsOffTable(const std::vector<ExportedName>& exports);

// "Call has ordinal 5, the host's table 2; Setup has ordinal 2, …", or
// nothing for none.
[[nodiscard]] std::string DescribeMismatches(const std::vector<OrdinalMismatch>& mismatches);

}  // namespace simhost::check
