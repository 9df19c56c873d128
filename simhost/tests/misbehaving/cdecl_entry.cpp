// Calls a host entry through a pointer type without stdcall, as a Pascal
// or C author does who copies the entry's arguments but not its
// convention: the call pushes them, the entry removes them, and the caller
// removes them again, as its compiler does after every cdecl call.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void Greet(std::int32_t /*channel*/, const THostInterface& host)
{
    auto* const proc = EntryProc<void*>(host, Entry::SendLine);
    const std::uint32_t context = ContextOf(host, Entry::SendLine);
    asm volatile("pushl %[text]\n"
                 "pushl %[context]\n"
                 "call *%[proc]\n"
                 "addl $8, %%esp\n"
                 :
                 : [text] "r"("hello"), [context] "r"(context), [proc] "r"(proc)
                 : "eax", "ecx", "edx", "memory", "cc");
}

}  // namespace

extern "C" const Misbehaviour Case{.greet = &Greet};

}  // namespace misbehaving
