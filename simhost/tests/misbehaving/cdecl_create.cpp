// Create as a cdecl function: it removes no arguments.
#include "simhost/tests/misbehaving/plugin.h"

extern "C" void* ZV_STDCALL CdeclCreate(std::int32_t channel, misbehaving::THostInterface host);
// The rules' Create, entered as a cdecl function: its plain ret removes
// nothing.
extern "C" void* KeptCreateCdecl(std::int32_t channel, misbehaving::THostInterface host)
{
    return misbehaving::KeptCreate(channel, host);
}
asm(".globl _CdeclCreate@804\n_CdeclCreate@804:\n"
    "  jmp _KeptCreateCdecl\n");

extern "C" const misbehaving::Misbehaviour misbehaving::Case{.create = &CdeclCreate};
