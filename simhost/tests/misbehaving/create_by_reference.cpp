// Create takes the record by a C pointer, as a C author may to spare the
// copy (pascal_mistakes/create_const.dpr is Pascal's const): it removes 8
// bytes, not 804, and reads the record from an address that is its first 4
// bytes.
#include "simhost/tests/misbehaving/plugin.h"

extern "C" void* ZV_STDCALL ByReferenceCreate(std::int32_t channel, misbehaving::THostInterface host);
extern "C" void* ZV_STDCALL ByReference(std::int32_t channel, const misbehaving::THostInterface* host)
{
    return misbehaving::KeptCreate(channel, *host);
}
// The export enters the function of the author's type.
asm(".globl _ByReferenceCreate@804\n_ByReferenceCreate@804:\n"
    "  jmp _ByReference@8\n");

extern "C" const misbehaving::Misbehaviour misbehaving::Case{.create = &ByReferenceCreate};
