// Looks at what follows the install record, as for a version field.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void ZV_STDCALL InstallInformation(TInstallInformation* record)
{
    KeptInstallInformation(record);
    if (reinterpret_cast<volatile const unsigned char*>(record)[sizeof *record] == 0xFF) {
        record->Strings[0].Length = 0;
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.installInformation = &InstallInformation};

}  // namespace misbehaving
