// Calls a host entry through a pointer type without stdcall, as a C author
// does who copies the entry's arguments but not its convention: the entry
// removes its 8 bytes, and the caller removes them again.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void Greet(std::int32_t /*channel*/, const THostInterface& host)
{
    using CdeclSendLine = void (*)(std::uint32_t context, const char* text);
    EntryProc<CdeclSendLine>(host, Entry::SendLine)(ContextOf(host, Entry::SendLine), "hello");
}

}  // namespace

extern "C" const Misbehaviour Case{.greet = &Greet};

}  // namespace misbehaving
