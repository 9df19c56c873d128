#include <windows.h>

#include <string>

#include "dll_fixture.h"

namespace quobrell::testing {
namespace {

using DllExports = DllTest;

TEST_F(DllExports, EachNameAndItsOrdinalLeadToTheSameEntryInTheLibrary)
{
    auto* const module = static_cast<HMODULE>(Dll().Module());
    for (const ExportEntry& e : Exports) {
        const auto* const byName = reinterpret_cast<const void*>(GetProcAddress(module, e.Name));
        const auto* const byOrdinal =
            reinterpret_cast<const void*>(GetProcAddress(module, MAKEINTRESOURCEA(e.Ordinal)));
        ASSERT_NE(byName, nullptr) << e.Name;
        EXPECT_EQ(byOrdinal, byName) << e.Name << " is not ordinal " << e.Ordinal;
        EXPECT_TRUE(Dll().Contains(byName)) << e.Name << " is forwarded out of the library";
    }
    EXPECT_EQ(reinterpret_cast<const void*>(GetProcAddress(module, MAKEINTRESOURCEA(9))), nullptr)
        << "ordinal 9 is exported";
}

TEST_F(DllExports, NoDecoratedNames)
{
    auto* const module = static_cast<HMODULE>(Dll().Module());
    for (const ExportEntry& e : Exports) {
        for (const std::string& decorated :
             {std::string(e.Name) + "@" + std::to_string(e.ArgumentBytes),
              "_" + std::string(e.Name) + "@" + std::to_string(e.ArgumentBytes),
              "_" + std::string(e.Name)}) {
            EXPECT_EQ(reinterpret_cast<const void*>(GetProcAddress(module, decorated.c_str())), nullptr)
                << decorated << " is exported";
        }
    }
}

}  // namespace
}  // namespace quobrell::testing
