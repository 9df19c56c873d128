// Writes one byte past the install record.
#include <cstring>

#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void ZV_STDCALL InstallInformation(TInstallInformation* record)
{
    std::memset(record, 0, sizeof *record + 1);
}

}  // namespace

extern "C" const Misbehaviour Case{.installInformation = &InstallInformation};

}  // namespace misbehaving
