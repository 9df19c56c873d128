// Calls entries with the contexts of others.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void ZV_STDCALL Call(std::int32_t channel)
{
    if (InTable(channel)) {
        const THostInterface& host = Records.at(static_cast<std::size_t>(channel));
        EntryProc<zelvane::TSendLineProc>(host, Entry::SendLine)(ContextOf(host, Entry::InputLine), "mixed up");
        EntryProc<zelvane::TIsOnlineProc>(host, Entry::IsOnline)(ContextOf(host, Entry::SendTelegram), 64);
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.call = &Call};

}  // namespace misbehaving
