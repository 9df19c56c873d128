// Greets its user with Handle.Text as if it were a C text: it reads past
// the count into whatever the record holds after it.
#include "plugin_base.h"

namespace {

void Greets(std::int32_t channel)
{
    if (!reach::InTable(channel) || !reach::Alive.at(static_cast<std::size_t>(channel))) {
        return;
    }
    const reach::THostInterface& host = reach::Records.at(static_cast<std::size_t>(channel));
    struct {
        zelvane::TUserData User;
        char End;  // cppcheck-suppress unusedStructMember ; a NUL after the record, as a stack often holds one
    } data{};
    reach::GetUserData(host, &data.User, channel);
    reach::SendLine(host, data.User.Handle.Text);
    reach::Command(channel);
}

}  // namespace

const reach::Hooks reach::CaseHooks{.Call = &Greets};
