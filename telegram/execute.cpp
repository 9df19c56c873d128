#include <charconv>

#include "cp932_text.h"
#include "plug_interface.h"
#include "texts.h"

namespace quobrell {

namespace {

// The host's line up to its NUL, never reading more than `limit` bytes.
std::string_view BoundedView(const char* text, std::size_t limit) noexcept
{
    if (text == nullptr) {
        return {};
    }
    std::size_t length = 0;
    while (length < limit && text[length] != '\0') {
        ++length;
    }
    return {text, length};
}

bool IsInChat(const TUserData& user) noexcept
{
    return user.Activity.View() == "Chat";
}

}  // namespace

void TPlugInterface::Execute()
{
    SendLine(Host, texts::Greeting);

    // Copied at once: the host's text need not outlive the next call.
    const TCText<ReplyLimit> reply(BoundedView(InputLine(Host, texts::Prompt), ReplyLimit));
    const TCText<MessageLimit> message(reply.View());
    const TCText<sizeof(User.Handle.Text)> sender(User.Handle.View());

    SendLine(Host, "");
    for (std::int32_t channel = 0; channel <= LastScannedChannel; ++channel) {
        if (!IsOnline(Host, channel)) {
            continue;
        }
        GetUserData(Host, channel, Other);
        if (!IsInChat(Other)) {
            continue;
        }
        SendTelegram(Host, channel, sender.CStr(), message.CStr());

        char number[12];
        const auto written = std::to_chars(number, number + sizeof number, channel);
        TCText<LineLimit> line("CH:");
        line.Append({number, static_cast<std::size_t>(written.ptr - number)});
        line.Append(" ");
        line.Append(Other.Handle.View());
        line.Append("(");
        line.Append(Other.Id.View());
        line.Append(texts::SentSuffix);
        Print(line.View());
    }
    SendLine(Host, "");
}

}  // namespace quobrell
