// Where an exception was raised, in the words the run mode and the checker
// give a crash: the module and the offset in it, else the bare address.
#pragma once

#include <string>

namespace simhost {

// "Quobrell.dll+0x00001234" for an address inside a loaded module, else "".
[[nodiscard]] std::string ModuleOffset(const void* address);
// " (Quobrell.dll+0x00001234)", to follow the address; "" outside a module.
[[nodiscard]] std::string ModuleAt(const void* address);
// The module and offset, else the address: where the checker says it was.
[[nodiscard]] std::string CrashPlace(const void* address);

}  // namespace simhost
