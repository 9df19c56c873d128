#include "host_rules.h"

#include "cp932.h"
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

std::size_t EntryArgumentBytes(std::size_t entry)
{
    switch (entry) {
    case ZV_ENTRY_SEND_LINE:
    case ZV_ENTRY_INPUT_LINE:
    case ZV_ENTRY_IS_ONLINE: return 8;
    case ZV_ENTRY_GET_USER_DATA: return 12;
    case ZV_ENTRY_SEND_TELEGRAM: return 16;
    default: return 0;
    }
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the call's own order
std::optional<Breach> JudgeContext(std::size_t entry, std::uint32_t context, std::uint32_t given, std::int32_t channel,
                                   bool earlier, Language language)
{
    if (context == given) {
        return std::nullopt;
    }
    return Breach{HostRule::Context,
                  SayIn(language, Text::WrongContext,
                        {EntryName(entry), HexWord(context), HexWord(given), std::to_string(channel),
                         earlier ? SayIn(language, Text::ByLatestCreate) : std::string()})};
}

Breach OutsideAnyExportCall(std::size_t entry, std::string_view without)
{
    return {HostRule::Context, EntryName(entry) + " was called " +
                                   (without.empty() ? std::string("outside any export call")
                                                    : "during " + std::string(without) + ", an export without a channel")};
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the call's own order
Breach AfterFree(std::size_t entry, std::uint32_t context, std::int32_t channel, std::string_view without)
{
    const std::string number = std::to_string(channel);
    return {HostRule::AfterFree, EntryName(entry) + " came with the context " + HexWord(context) + " of channel " +
                                     number + " after Free(" + number + ")" +
                                     (without.empty() ? std::string() : ", during " + std::string(without))};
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

std::optional<TextFault> JudgeText(std::string_view readable)
{
    const std::size_t end = readable.find('\0');
    if (end == std::string_view::npos) {
        return TextFault{HostRule::Text, readable.size() < TextScanLimit
                                             ? "has no NUL in the " + Count(readable.size(), "byte") + " that may be read"
                                             : "has no NUL within " + Count(TextScanLimit, "byte")};
    }
    const std::string_view text = readable.substr(0, end);
    if (!IsCp932(text)) {
        if (IsLeadByte(static_cast<unsigned char>(text.back())) && IsCp932(text.substr(0, end - 1))) {
            return TextFault{HostRule::CutText, "ends inside a double-byte character: its last byte, " +
                                                    HexBytes(text.substr(end - 1)) +
                                                    ", is a lead byte with no trail byte after it"};
        }
        return TextFault{HostRule::Text, "is not valid code page 932: " + HexBytes(text.substr(0, 32)) +
                                             (text.size() > 32 ? " ..." : "")};
    }
    if (end >= TextLimit) {
        return TextFault{HostRule::LongText, "is " + Count(end, "byte") + " long before its NUL, over the " +
                                                 std::to_string(TextLimit) + " a host may keep of a text"};
    }
    return std::nullopt;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the text's name, then the text
std::optional<Breach> JudgeText(std::size_t entry, std::string_view what, std::string_view readable)
{
    std::optional<TextFault> fault = JudgeText(readable);
    if (!fault.has_value()) {
        return std::nullopt;
    }
    return Breach{fault->Rule, EntryName(entry) + "'s " + std::string(what) + " " + fault->Why};
}

}  // namespace simhost
