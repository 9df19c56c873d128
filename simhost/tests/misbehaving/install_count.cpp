// Gives a string of the install record a count over its capacity.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void ZV_STDCALL InstallInformation(TInstallInformation* record)
{
    KeptInstallInformation(record);
    record->Strings[1].Length = 17;
}

}  // namespace

extern "C" const Misbehaviour Case{.installInformation = &InstallInformation};

}  // namespace misbehaving
