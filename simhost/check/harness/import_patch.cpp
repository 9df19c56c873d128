#include "simhost/check/harness/import_patch.h"

#include <cstring>

namespace simhost::check {

namespace {

void Write(void** slot, void* value)
{
    DWORD old = 0;
    if (VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old) != FALSE) {
        *slot = value;
        VirtualProtect(slot, sizeof *slot, old, &old);
    }
}

}  // namespace

// The file format's own records, union included.
// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic,cppcoreguidelines-pro-type-union-access)
ImportPatch::ImportPatch(HMODULE module, std::span<const Replacement> replacements)
{
    auto* base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0 || imports.Size == 0) {
        return;
    }
    for (const auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         dll->Name != 0; ++dll) {
        // Without the names table only the bound addresses are left, which
        // say nothing of the names.
        if (dll->OriginalFirstThunk == 0) {
            continue;
        }
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + dll->OriginalFirstThunk);
        auto** slots = reinterpret_cast<void**>(base + dll->FirstThunk);
        for (std::size_t k = 0; names[k].u1.AddressOfData != 0; ++k) {
            if ((names[k].u1.Ordinal & IMAGE_ORDINAL_FLAG32) != 0) {
                continue;
            }
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names[k].u1.AddressOfData);
            const char* name = reinterpret_cast<const char*>(byName->Name);
            for (const Replacement& replacement : replacements) {
                if (std::strcmp(name, replacement.Function) == 0) {
                    slots_.push_back({&slots[k], slots[k]});
                    names_.push_back(std::string(reinterpret_cast<const char*>(base + dll->Name)) + "!" + name);
                    Write(&slots[k], const_cast<void*>(replacement.With));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
                }
            }
        }
    }
}
// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic,cppcoreguidelines-pro-type-union-access)

ImportPatch::~ImportPatch()
{
    for (const Slot& slot : slots_) {
        Write(slot.Address, slot.Original);
    }
}

}  // namespace simhost::check
