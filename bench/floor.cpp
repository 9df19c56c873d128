#include "floor.h"

#include <cstring>
#include <string_view>

#include "telegram/plug_interface.h"
#include "telegram/texts.h"

namespace quobrell::bench {

namespace {

// Made here rather than with the plug-in's own helpers, so that the check
// of both callers' calls (quobrell_bench) compares two makings of each text.
std::string_view Counted(const auto& field)
{
    return {field.Text, field.Length};
}

bool Lead(char byte)
{
    const auto b = static_cast<unsigned char>(byte);
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

std::string Cut(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit) {
        return std::string(text);
    }
    std::size_t kept = 0;
    while (kept < limit) {
        const std::size_t width = Lead(text[kept]) ? 2 : 1;
        if (kept + width > limit) {
            break;
        }
        kept += width;
    }
    return std::string(text.substr(0, kept));
}

}  // namespace

TFloor::TFloor(const TBoard& board, std::int32_t senderChannel)
{
    // The limits are facts of the host's, taken from the plug-in: the floor
    // makes its texts its own way, not to its own figures.
    constexpr std::size_t replyLimit = TPlugInterface::ReplyLimit;
    constexpr std::size_t messageLimit = TPlugInterface::MessageLimit;
    constexpr std::size_t lineLimit = TPlugInterface::LineLimit;
    const std::string_view reply(board.Reply, strnlen(board.Reply, replyLimit));
    message_ = Cut(reply, messageLimit);
    sender_ = Counted(board.Users.at(static_cast<std::size_t>(senderChannel)).Handle);
    for (std::size_t seat = 0; seat < lines_.size(); ++seat) {
        const TUserData& user = board.Users[seat];
        if (board.Online[seat] != 1 || Counted(user.Activity) != "Chat") {
            continue;
        }
        lines_[seat] = "CH:" + std::to_string(seat) + " " + std::string(Counted(user.Handle)) +
                       "(" + std::string(Counted(user.Id)) + texts::SentSuffix;
        lines_[seat] = Cut(lines_[seat], lineLimit);
        lineFor_[seat] = lines_[seat].c_str();
    }
}

void TFloor::Run(const THostCallbacks& host)
{
    SendLine(host, texts::Greeting);
    static_cast<void>(InputLine(host, texts::Prompt));
    SendLine(host, "");
    for (std::int32_t channel = 0; channel < BoardChannels; ++channel) {
        if (!IsOnline(host, channel)) {
            continue;
        }
        GetUserData(host, channel, other_);
        const char* line = lineFor_[static_cast<std::size_t>(channel)];
        if (line == nullptr) {
            continue;
        }
        SendTelegram(host, channel, sender_.c_str(), message_.c_str());
        SendLine(host, line);
    }
    SendLine(host, "");
}

// `command` must not be the tracer's own trace, which is cleared here.
std::string TFloor::DifferenceFrom(const std::string& command, TTracingHost& tracer, const THostCallbacks& traced)
{
    tracer.Trace.clear();
    Run(traced);
    if (command == tracer.Trace) {
        return {};
    }
    return "the command:\n" + command + "the floor:\n" + tracer.Trace;
}

}  // namespace quobrell::bench
