// The sysop's console of the server: one line an event, the trace, who is
// on a channel, and Ctrl+C, which ends the board.
#include "rooms.h"

#include "simhost/cp932.h"
#include "simhost/messages.h"

namespace simhost::serve {

void Event(const std::string& utf8)
{
    Running->Console->Write(utf8 + "\n");
}

void Trace(const PlugInHost* host, const std::string& call)
{
    if (Running->Settings.Trace && host != nullptr) {
        Event(Say(Text::ServeTrace, {host->Name, std::to_string(host->Channel), call}));
    }
}

std::string Handle(const BoardUser* user)
{
    return user != nullptr ? Cp932ToUtf8(user->Handle) : std::string("?");
}

std::string Who(std::int32_t channel)
{
    const BoardUser* user = Running->Live.At(channel);
    return "CH:" + std::to_string(channel) + (user != nullptr ? " " + Cp932ToUtf8(user->Handle) : std::string());
}


BOOL WINAPI ConsoleControl(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        InterlockedExchange(&Running->StopAsked, 1);
        InterlockedExchange(&Running->WakePending, 0);
        WakeMain();
        return TRUE;
    }
    return FALSE;
}


}  // namespace simhost::serve
