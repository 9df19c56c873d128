// Takes each user's handle as the whole field, NUL-ended, as if the host
// padded it with NULs: the bytes after its count go into the telegram.
#include <cstring>

#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

std::array<char, sizeof(TUserData{}.Handle.Text) + 1> Handle{};  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void OnUser(const TUserData& user, std::int32_t /*channel*/)
{
    std::memcpy(Handle.data(), user.Handle.Text, sizeof user.Handle.Text);  // the mistake: not Length bytes
}

const char* TelegramText(const Turn& /*turn*/)
{
    return Handle.data();
}

}  // namespace

extern "C" const Misbehaviour Case{.onUser = &OnUser, .telegramText = &TelegramText};

}  // namespace misbehaving
