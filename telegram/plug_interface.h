// The plug-in's state for one channel while a user there works with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "../boundary/host_calls.h"
#include "../boundary/host_records.h"
#include "cp932_text.h"

namespace quobrell {

class TPlugInterface {
public:
    // Copies the record's callback entries, then fetches the channel's user
    // through the copy of entry GetUserData. A host call that does not return
    // normally ends construction and passes on.
    TPlugInterface(std::int32_t channel, const THostInterface& host);

    // Shows one line to the user of this channel; a text over the line limit
    // is cut.
    void Print(std::string_view text) const;
    // The same for a text that cannot reach the limit: it is already a C
    // text, so it goes to the host as it is.
    template <std::size_t Capacity>
    void Print(const TCText<Capacity>& text) const;

    // The telegram command: asks for a message and sends it to everybody in
    // the chat, telling this user whom it reached.
    void Execute();

    static constexpr std::size_t LineLimit = 254;
    static constexpr std::size_t ReplyLimit = 255;
    static constexpr std::size_t MessageLimit = 100;

    std::int32_t Channel{};
    TUserData User{};   // as the host had it at construction; never refreshed
    TUserData Other{};  // the channel Execute looked at last
    THostCallbacks Host{};
};

template <std::size_t Capacity>
void TPlugInterface::Print(const TCText<Capacity>& text) const
{
    static_assert(Capacity <= LineLimit, "a longer text must be cut: Print(std::string_view)");
    SendLine(Host, text.CStr());
}

// A new instance on the heap, or null when memory runs out. It is built
// before anything is allocated, so a host call that does not return normally
// leaves nothing behind.
[[nodiscard]] std::unique_ptr<TPlugInterface> NewPlugInterface(std::int32_t channel,
                                                               const THostInterface& host);

}  // namespace quobrell
