// IsCalled declared as Pascal's LongBool (or C's BOOL): its True is -1, a
// result byte of 255.
#include "simhost/tests/misbehaving/plugin.h"

extern "C" std::uint8_t ZV_STDCALL LongBoolIsCalledByte();
extern "C" std::uint32_t ZV_STDCALL LongBoolIsCalled()
{
    return misbehaving::KeptIsCalled() != 0 ? 0xFFFFFFFFU : 0;
}
// The export enters the function of the author's type.
asm(".globl _LongBoolIsCalledByte@0\n_LongBoolIsCalledByte@0:\n"
    "  jmp _LongBoolIsCalled@0\n");

extern "C" const misbehaving::Misbehaviour misbehaving::Case{.isCalled = &LongBoolIsCalledByte};
