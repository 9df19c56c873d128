// The checker's reader of a DLL's file on arbitrary bytes: whatever the
// file, it answers within its limits, facts or a problem, and every text it
// gives is bounded. Memory faults show through the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "simhost/check/file/pe_file.h"

namespace {

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace simhost::check;
    const std::string_view file(reinterpret_cast<const char*>(data), size);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    const simhost::Result<PeFacts> facts = ReadPeFacts(file);
    if (!facts.Ok()) {
        Require(!facts.Problem().empty() && facts.Problem().size() < 200);
        return 0;
    }
    Require(facts.Value().Imports.size() <= MostImportedDlls);
    Require(facts.Value().Exports.size() <= MostExports);
    std::size_t functions = 0;
    for (const ImportedDll& dll : facts.Value().Imports) {
        Require(!dll.Name.empty() && dll.Name.size() <= MostNameBytes);
        for (const std::string& function : dll.Functions) {
            Require(!function.empty() && function.size() <= MostNameBytes);
        }
        functions += dll.Functions.size();
    }
    Require(functions <= MostImportedFunctions);
    for (const ExportedName& e : facts.Value().Exports) {
        Require(!e.Name.empty() && e.Name.size() <= MostNameBytes);
    }
    return 0;
}
