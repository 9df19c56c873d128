// Greets its user with Handle.Text as if it were a C text: it reads past
// the count into whatever the record holds after it.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void Greet(std::int32_t channel, const THostInterface& host)
{
    struct {
        TUserData User;
        char End;  // cppcheck-suppress unusedStructMember ; a NUL after the record, as a stack often holds one
    } data{};
    GetUserData(host, &data.User, channel);
    SendLine(host, data.User.Handle.Text);  // NOLINT(cppcoreguidelines-pro-bounds-array-to-pointer-decay): the mistake
    KeptGreet(channel, host);
}

}  // namespace

extern "C" const Misbehaviour Case{.greet = &Greet};

}  // namespace misbehaving
