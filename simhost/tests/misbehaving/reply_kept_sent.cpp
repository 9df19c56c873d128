// Sends the host's own reply text, kept instead of copied.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

const char* TelegramText(const Turn& turn)
{
    return turn.reply;
}

}  // namespace

extern "C" const Misbehaviour Case{.telegramText = &TelegramText};

}  // namespace misbehaving
