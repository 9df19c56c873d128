#include "plug_interface.h"

#include <new>

#include "cp932_text.h"

namespace quobrell {

TPlugInterface::TPlugInterface(std::int32_t channel, const THostInterface& host)
{
    for (std::size_t k = 0; k < HostCallbackCount; ++k) {
        Host[k] = host.Callbacks[k];
    }
    Channel = channel;
    GetUserData(Host, Channel, User);
}

void TPlugInterface::Print(std::string_view text) const
{
    const TCText<LineLimit> line(text);
    SendLine(Host, line.CStr());
}

std::unique_ptr<TPlugInterface> NewPlugInterface(std::int32_t channel, const THostInterface& host)
{
    const TPlugInterface built(channel, host);
    return std::unique_ptr<TPlugInterface>(new (std::nothrow) TPlugInterface(built));
}

}  // namespace quobrell
