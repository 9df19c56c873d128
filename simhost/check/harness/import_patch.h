// Functions a loaded plug-in imports, replaced in its own import table for
// a while: the checker's stand-ins for message boxes and for allocators
// that fail. Only the plug-in's calls are affected, never the process's.
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <vector>

namespace simhost::check {

struct Replacement {
    const char* Function;  // as imported by name, from whichever DLL
    const void* With;      // of the same calling convention and arguments
};

class ImportPatch {
public:
    ImportPatch(HMODULE module, std::span<const Replacement> replacements);
    ~ImportPatch();  // puts the originals back
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;
    ImportPatch(ImportPatch&&) = delete;
    ImportPatch& operator=(ImportPatch&&) = delete;

    // "KERNEL32.dll!HeapAlloc", for each slot replaced.
    [[nodiscard]] const std::vector<std::string>& Replaced() const { return names_; }

private:
    struct Slot {
        void** Address;
        void* Original;
    };
    std::vector<Slot> slots_;
    std::vector<std::string> names_;
};

}  // namespace simhost::check
