#include "host_rules.h"

#include "kit/zelvane_plugin.h"
#include "numbers.h"

namespace simhost {

std::string EntryName(std::size_t entry)
{
    std::string number = "entry " + std::to_string(entry);
    switch (entry) {
    case ZV_ENTRY_SEND_LINE: return number + " SendLine";
    case ZV_ENTRY_INPUT_LINE: return number + " InputLine";
    case ZV_ENTRY_IS_ONLINE: return number + " IsOnline";
    case ZV_ENTRY_GET_USER_DATA: return number + " GetUserData";
    case ZV_ENTRY_SEND_TELEGRAM: return number + " SendTelegram";
    default: return number;
    }
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the call's own order
std::optional<Breach> JudgeContext(std::size_t entry, std::uint32_t context, std::uint32_t given, std::int32_t channel,
                                   bool earlier)
{
    if (context == given) {
        return std::nullopt;
    }
    return Breach{HostRule::Context, EntryName(entry) + " was called with context " + HexWord(context) + ", not the " +
                                         HexWord(given) + " given for it on channel " + std::to_string(channel) +
                                         (earlier ? " by the latest Create" : "")};
}

Breach OutsideAnyExportCall(std::size_t entry)
{
    return {HostRule::Context, EntryName(entry) + " was called outside any export call"};
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the call's own order
Breach AfterFree(std::size_t entry, std::uint32_t context, std::int32_t channel)
{
    const std::string number = std::to_string(channel);
    return {HostRule::AfterFree, EntryName(entry) + " came with the context " + HexWord(context) + " of channel " +
                                     number + " after Free(" + number + ")"};
}

std::optional<Breach> JudgeChannel(std::size_t entry, std::int32_t channel)
{
    if (channel >= 0 && channel <= ZV_LAST_ASKED_CHANNEL) {
        return std::nullopt;
    }
    return Breach{HostRule::ChannelRange, EntryName(entry) + " was asked for channel " + std::to_string(channel) +
                                              ", outside 0.." + std::to_string(ZV_LAST_ASKED_CHANNEL)};
}

std::optional<Breach> JudgeOnlineFirst(std::size_t entry, std::int32_t channel, std::string_view during,
                                       std::optional<std::uint32_t> answered)
{
    const std::string head = EntryName(entry) + " was called for channel " + std::to_string(channel) + " during " +
                             std::string(during);
    if (!answered.has_value()) {
        return Breach{HostRule::OnlineFirst, head + " without asking IsOnline for it first"};
    }
    if (*answered != 1) {
        return Breach{HostRule::OnlineFirst,
                      head + ", though IsOnline had answered " + std::to_string(*answered) + " in AL for it, not 1"};
    }
    return std::nullopt;
}

}  // namespace simhost
