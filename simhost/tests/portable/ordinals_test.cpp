#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "simhost/check/file/ordinals.h"

namespace simhost::testing {
extern const std::string_view QuobrellDef;  // boundary/quobrell.def
}

namespace simhost::check::testing {
namespace {

// The table is the one the plug-in's own .def gives: "Name@bytes @N".
TEST(Ordinals, TableIsTheDefFiles)
{
    std::vector<std::pair<std::string, std::uint32_t>> fromDef;
    std::string_view text = simhost::testing::QuobrellDef;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t at = line.find('@');
        const std::size_t ordinal = line.find(" @");
        if (line.empty() || line.front() != ' ' || at == std::string_view::npos || ordinal == std::string_view::npos) {
            continue;
        }
        const std::size_t start = line.find_first_not_of(' ');
        fromDef.emplace_back(line.substr(start, at - start),
                             static_cast<std::uint32_t>(std::stoul(std::string(line.substr(ordinal + 2)))));
    }
    ASSERT_EQ(fromDef.size(), HostOrdinals.size());
    for (std::size_t k = 0; k < fromDef.size(); ++k) {
        EXPECT_EQ(fromDef[k].first, HostOrdinals.at(k).Name);
        EXPECT_EQ(fromDef[k].second, HostOrdinals.at(k).Ordinal);
    }
}

TEST(Ordinals, NamesEachThatDiffers)
{
    struct Case {
        const char* Name;
        std::vector<ExportedName> Exports;
        const char* Said;
    };
    const std::vector<Case> cases{
        {"as the table",
         {{"IsCalled", 1}, {"Call", 2}, {"Free", 3}, {"Create", 4}, {"Setup", 5}, {"Information", 6},
          {"InstallInformation", 7}, {"Name", 8}},
         ""},
        {"in the linker's order of names",
         {{"Call", 1}, {"Create", 2}, {"Free", 3}, {"Information", 4}, {"InstallInformation", 5}, {"IsCalled", 6},
          {"Name", 7}, {"Setup", 8}},
         "IsCalled has ordinal 6, the host's table 1; Call has ordinal 1, the host's table 2; Create has ordinal 2, "
         "the host's table 4; Setup has ordinal 8, the host's table 5; Information has ordinal 4, the host's table 6; "
         "InstallInformation has ordinal 5, the host's table 7; Name has ordinal 7, the host's table 8"},
        {"one swapped pair, others missing, a stranger", {{"Free", 4}, {"Create", 3}, {"Helper", 1}},
         "Free has ordinal 4, the host's table 3; Create has ordinal 3, the host's table 4"},
        {"only decorated names", {{"_Call@4", 9}, {"Call@4", 2}}, ""},
        {"nothing exported", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(DescribeMismatches(OrdinalsOffTable(c.Exports)), c.Said);
    }
}

}  // namespace
}  // namespace simhost::check::testing
