// Sends the user's display name to the user as a C text: the record's
// counted string, read past its count to whatever NUL comes.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

const char* Handle = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void OnUser(const TUserData& user, std::int32_t /*channel*/)
{
    Handle = user.Handle.Text;  // NOLINT(cppcoreguidelines-pro-bounds-array-to-pointer-decay): the mistake
}

const char* TelegramText(const Turn& /*turn*/)
{
    return Handle;
}

}  // namespace

extern "C" const Misbehaviour Case{.onUser = &OnUser, .telegramText = &TelegramText};

}  // namespace misbehaving
