// The server: its listening socket, the loop that waits on every socket
// with select, the timers (the probe, idle logins, the plug-ins' watchdog),
// starting the plug-ins' threads and closing the board.
#include "server.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "rooms.h"
#include "simhost/check/harness/child_verdict.h"
#include "simhost/cp932.h"
#include "simhost/messages.h"
#include "simhost/options.h"

namespace simhost::serve {

// Runs the board from one main thread: a loop that waits on the sockets with select, while each
// plug-in has a thread of its own. Each pass takes the lock to tend timers and fill the socket
// sets, lets it go during select, and takes it again to serve what is ready. Plug-in threads add
// output under that lock and call WakeMain, so the next pass watches for writing. Running must
// point to the Server before a lock is taken or a thread started. StopAsked ends the loop, and
// Stop then winds down the plug-in threads before the sockets close.
Server* Running = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void WakeMain()
{
    // An old value of 1 means a byte is already on its way: ten lines sent before the main thread
    // gets round to them cost one datagram.
    if (InterlockedExchange(&Running->WakePending, 1) != 0) {
        return;
    }
    const char byte = 0;
    sendto(Running->Wake, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&Running->WakeAddress),
           sizeof Running->WakeAddress);
}

namespace {

// Also the longest select may wait, so the watchdog and the idle check, which never shorten the
// wait, run about once a second even on a quiet board.
constexpr DWORD ProbeMilliseconds = 1000;
// A client that reads nothing while others talk is dropped past this.
constexpr std::size_t OutputLimit = 1U << 20U;
// For each plug-in's thread in turn, not for all together: three that do not return take 30
// seconds.
constexpr DWORD StopWaitMilliseconds = 10000;

// Timers and ends: the probe's second, an idle login, a finished goodbye,
// a reader that fell too far behind, a plug-in that hangs. Returns the
// milliseconds to the next.
DWORD Tend()
{
    // Times are compared as unsigned differences, which stay right when the tick count wraps: from
    // 0xFFFFFF00 to 0x00000100 is 512 ms.
    const DWORD now = GetTickCount();
    DWORD next = ProbeMilliseconds;
    // Before the walk over the connections, not within it: setting a plug-in aside can erase
    // entries from that map.
    for (const auto& host : Running->Hosts) {
        Watchdog(*host, now);
    }
    // Ends are only noted in the loop and carried out after it, so that the map does not change
    // under its iterator.
    std::vector<Connection*> ending;
    for (auto& [channel, connection] : Running->Connections) {
        Connection& c = *connection;
        // Its user has left, but the entry stays until the plug-in they were inside has finished
        // or is unloaded.
        if (c.Gone) {
            continue;
        }
        if (c.At == Stage::Probing) {
            const DWORD waited = now - c.Since;
            // The terminal's type too, when it gives one, for the console.
            const bool typed = c.TerminalType != "unknown" || !(c.Telnet.Asking(telnet::TerminalType) ||
                                                                c.Telnet.Remote(telnet::TerminalType));
            // A charset found after 300 ms still waits for a terminal type that is being
            // negotiated, but never past the full second.
            if ((c.Probed.has_value() && typed) || waited >= ProbeMilliseconds) {
                // The probe's answer wins, then what the terminal's type implies, then the default
                // from the settings.
                Connected(c, c.Probed.value_or(
                                 CharsetFromTerminalType(c.TerminalType).value_or(Running->Settings.DefaultCharset)));
            } else {
                // After 400 ms of probing, select is to return in 600, not in 1000.
                next = std::min(next, ProbeMilliseconds - waited);
            }
        }
        const DWORD idle = Running->Settings.IdleSeconds * 1000U;
        if ((c.At == Stage::Charset || c.At == Stage::Handle) && now - c.LastInput >= idle) {
            Tell(c, "\n" + Say(Text::ServeNoLogin, {std::to_string(Running->Settings.IdleSeconds)}) + "\n");
            Event(Say(Text::ServeTimedOut, {"CH:" + std::to_string(c.Channel) + " " + c.Peer}));
            Close(c);
        }
        // A closing connection stays until its last text has been written out; any other goes once
        // more than 1,048,576 bytes wait unsent.
        if (c.Out.size() > OutputLimit || (c.At == Stage::Closing && c.Out.empty())) {
            ending.push_back(&c);
        }
    }
    for (Connection* c : ending) {
        Disconnect(*c, c->At == Stage::Closing ? Text::ServeLeft : Text::ServeDropped);
    }
    return next;
}

// Every user told, every instance freed, every plug-in unloaded but one
// set aside as hung.
void Stop()
{
    {
        const Locked locked;
        // Not when a plug-in that cannot be loaded ends it.
        if (Running->StopAsked != 0) {
            Event(Say(Text::ServeClosing));
        }
        for (auto& [channel, connection] : Running->Connections) {
            Tell(*connection, "\n" + Say(Text::ServeBoardClosing) + "\n");
        }
        for (const auto& host : Running->Hosts) {
            // Stopping ends the runner's loop and Leave makes a waiting InputLine give up; the two
            // events wake the thread whichever of the two it is waiting in.
            host->Stopping = true;
            host->Leave = true;
            SetEvent(host->LineReady);
            SetEvent(host->Job);
        }
    }
    std::string hung;
    // The lock is let go for these waits: a thread needs it to free its instance and end, and
    // would otherwise run into the time limit.
    for (const auto& host : Running->Hosts) {
        if (host->Hung) {
            hung += Say(Text::ServeButHung, {host->Name});
            // Its code still runs: the DLL stays mapped until the process ends.
            [[maybe_unused]] const PlugIn* kept = host->Dll.release();
            continue;
        }
        // Thread is null when it could not be created; one that has already ended lets the wait
        // return at once.
        if (host->Thread != nullptr && WaitForSingleObject(host->Thread, StopWaitMilliseconds) == WAIT_TIMEOUT) {
            const Locked locked;
            Event(Say(Text::ServeFault, {Say(Text::ServeNotReturned, {host->Name, std::to_string(StopWaitMilliseconds / 1000),
                                                                      host->Doing})}));
        }
    }
    const Locked locked;
    for (auto& [channel, connection] : Running->Connections) {
        if (!connection->Gone && !connection->Out.empty()) {
            // Blocking again, so this one send waits until Winsock has taken all of Out; there is
            // no later pass to send the rest.
            u_long blocking = 0;
            ioctlsocket(connection->Socket, static_cast<long>(FIONBIO), &blocking);  // NOLINT(google-runtime-int)
            send(connection->Socket, connection->Out.data(), static_cast<int>(connection->Out.size()), 0);
        }
        if (connection->Socket != INVALID_SOCKET) {
            shutdown(connection->Socket, SD_BOTH);
            closesocket(connection->Socket);
        }
    }
    // Only after the sockets are closed: a Connection holds a bare handle and does not close it
    // itself.
    Running->Connections.clear();
    Event(Say(Text::ServeClosed, {hung}));
}

SOCKET Listen(const ServeSettings& settings, Terminal& console, std::uint16_t& port)
{
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) {
        console.Complain(Say(Text::ServeNoSocket, {std::to_string(WSAGetLastError())}));
        return INVALID_SOCKET;
    }
    // No other program may take the port from under the board.
    BOOL exclusive = TRUE;
    setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(settings.Port);
    address.sin_addr.s_addr = inet_addr(settings.Address.c_str());
    int length = sizeof address;
    constexpr int backlog = 16;
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, backlog) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The error is read before closesocket, which could replace it.
        console.Complain(Say(Text::ServeCannotListen, {settings.Address + ":" + std::to_string(settings.Port),
                                                       std::to_string(WSAGetLastError())}));
        closesocket(listener);
        return INVALID_SOCKET;
    }
    // The port really bound: with 0 in the settings Windows picks one, and getsockname tells
    // which.
    port = ntohs(address.sin_port);
    return listener;
}

// A UDP socket that sends to itself, since select on Windows waits on sockets only, not on events.
// Bound to port 0, it gets its real port from getsockname, written back into WakeAddress for
// WakeMain. Non-blocking, so that draining it ends when it is empty instead of waiting with the
// lock held.
bool OpenWake()
{
    Running->Wake = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in& address = Running->WakeAddress;
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    u_long nonBlocking = 1;
    return Running->Wake != INVALID_SOCKET &&
           bind(Running->Wake, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           getsockname(Running->Wake, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           ioctlsocket(Running->Wake, static_cast<long>(FIONBIO), &nonBlocking) == 0;  // NOLINT(google-runtime-int)
}

// NotAll still allows an orderly Stop; LoaderHeld leaves only ending the process.
enum class Started { All, NotAll, LoaderHeld };

// Loaded one after another, each within the time a call may take. One whose
// load hangs (its DllMain never returns) holds Windows' loader lock for
// good: no other DLL can be loaded or freed, no thread start, the process
// not end; so the board cannot start, and says so.
Started StartPlugIns(Terminal& console)
{
    for (const PlugInFile& file : Running->Settings.PlugIns) {
        auto host = std::make_unique<PlugInHost>();
        host->File = file;
        // Job and LineReady reset themselves when a wait is satisfied, so one signal wakes the
        // runner once; Loaded stays set.
        host->Job = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        host->LineReady = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        host->Loaded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        PlugInHost& started = *host;
        {
            const Locked locked;
            // Listed before its thread starts, because a host call finds its plug-in by thread id
            // in Hosts. The unique_ptr keeps the address fixed as the vector grows, so the
            // reference and the thread's argument stay valid.
            Running->Hosts.push_back(std::move(host));
        }
        started.Thread = CreateThread(nullptr, 0, &PlugInThread, &started, 0, &started.ThreadId);
        if (started.Thread == nullptr) {
            console.Complain(Say(Text::ServeNoThread, {file.Shown}));
            return Started::NotAll;
        }
        const DWORD limit = Running->Settings.HangSeconds * 1000U;
        // Stands in for the watchdog, which runs only from the loop. The limit covers Name and
        // Information too, as Loaded is set after them; a limit of 0 waits without end.
        if (WaitForSingleObject(started.Loaded, limit == 0 ? INFINITE : limit) == WAIT_TIMEOUT) {
            const Locked locked;
            started.Hung = true;
            console.Complain(Say(Text::CannotLoad, {file.Shown, check::HungWords(started.Doing, limit)}));
            console.Complain(Say(Text::ServeLoaderHeld));
            return Started::LoaderHeld;
        }
        // Read without the lock: the thread writes it before setting Loaded and then returns, so
        // the wait below is short. A plug-in whose own name or information breaks a rule has no
        // LoadProblem: it is unloaded, and the start goes on.
        if (!started.LoadProblem.empty()) {
            console.Complain(started.LoadProblem);
            WaitForSingleObject(started.Thread, INFINITE);
            return Started::NotAll;
        }
        Event(Say(Text::ServePlugIn, {started.Name, file.Shown}));
    }
    return Started::All;
}

// The fd_set macros, once each.
void Watch(SOCKET socket, fd_set& set)
{
    // Winsock's FD_SET silently adds nothing to a full set, hence the size asserted in rooms.h.
    FD_SET(socket, &set);
}

bool Ready(SOCKET socket, fd_set& set)
{
    return FD_ISSET(socket, &set) != 0;
}

// What select waits for, and for how long at most.
DWORD Sets(SOCKET listener, fd_set& reading, fd_set& writing)
{
    FD_ZERO(&reading);
    FD_ZERO(&writing);
    const Locked locked;
    // Before the sets are filled, since it may end connections or add output.
    const DWORD wait = Tend();
    Watch(listener, reading);
    Watch(Running->Wake, reading);
    for (auto& [channel, connection] : Running->Connections) {
        if (!connection->Gone) {
            Watch(connection->Socket, reading);
            // Watched for writing only with something to send: an idle socket is nearly always
            // writable, and select would return at once, over and over.
            if (!connection->Out.empty()) {
                Watch(connection->Socket, writing);
            }
        }
    }
    return wait;
}

void ServeConnection(std::int32_t channel, fd_set& reading, fd_set& writing)
{
    const auto found = Running->Connections.find(channel);
    if (found == Running->Connections.end() || found->second->Gone) {
        return;
    }
    // Kept aside so that the writing set is asked about the same socket after Read, whatever that
    // did to the connection.
    const SOCKET socket = found->second->Socket;
    if (Ready(socket, reading)) {
        Read(*found->second);
    }
    // Reading may have ended it.
    const auto still = Running->Connections.find(channel);
    if (still != Running->Connections.end() && !still->second->Gone && Ready(socket, writing) &&
        !still->second->Out.empty()) {
        Write(*still->second);
    }
}

void Handle(SOCKET listener, fd_set& reading, fd_set& writing)
{
    const Locked locked;
    if (Ready(Running->Wake, reading)) {
        // Cleared before draining: WakeMain takes no lock itself, and a call between a drain and a
        // later clearing would send no byte and go unnoticed until the timeout.
        InterlockedExchange(&Running->WakePending, 0);
        std::array<char, 64> drain{};
        while (recv(Running->Wake, drain.data(), static_cast<int>(drain.size()), 0) > 0) {
        }
    }
    if (Ready(listener, reading)) {
        Accept(listener);
    }
    // A copy of the channels, as serving one may erase entries. One just accepted is in neither
    // set, so it waits for the next pass.
    std::vector<std::int32_t> channels;
    for (auto& [channel, connection] : Running->Connections) {
        channels.push_back(channel);
    }
    for (const std::int32_t channel : channels) {
        ServeConnection(channel, reading, writing);
    }
}

void Loop(SOCKET listener)
{
    for (;;) {
        fd_set reading;
        fd_set writing;
        const DWORD wait = Sets(listener, reading, writing);
        // 600 ms becomes 0 seconds and 600,000 microseconds.
        timeval timeout{static_cast<long>(wait / 1000), static_cast<long>((wait % 1000) * 1000)};  // NOLINT(google-runtime-int)
        const int ready = select(0, &reading, &writing, nullptr, &timeout);
        if (Running->StopAsked != 0) {
            return;
        }
        if (ready > 0) {
            Handle(listener, reading, writing);
        }
    }
}

int ServeWith(Server& server)
{
    const ServeSettings& settings = server.Settings;
    Terminal& console = *server.Console;
    std::uint16_t port = 0;
    const SOCKET listener = Listen(settings, console, port);
    // The port is tried before any plug-in is loaded, and the wake-up socket must be open by then,
    // as a plug-in unloaded while starting already calls WakeMain.
    if (listener == INVALID_SOCKET || !OpenWake()) {
        return CannotServe;
    }
    const Started started = StartPlugIns(console);
    if (started == Started::LoaderHeld) {
        // Every way out but this one waits for the loader lock.
        TerminateProcess(GetCurrentProcess(), RunFailed);
    }
    if (started != Started::All) {
        Stop();
        return RunFailed;
    }
    SetConsoleCtrlHandler(&ConsoleControl, TRUE);
    if (settings.Address != "127.0.0.1") {
        Event(Say(Text::ServeOpenNetwork, {settings.Address}));
    }
    Event(Say(Text::ServeListening, {settings.Address + ":" + std::to_string(port)}));
    Loop(listener);
    closesocket(listener);
    Stop();
    SetConsoleCtrlHandler(&ConsoleControl, FALSE);
    // Last, since plug-in threads may still call WakeMain while Stop waits for them.
    closesocket(server.Wake);
    return RunCompleted;
}

}  // namespace

int Serve(const ServeSettings& settings, Terminal& console)
{
    if (inet_addr(settings.Address.c_str()) == INADDR_NONE) {
        console.Complain(Say(Text::SeeHelp, {Say(Text::ServeNotIpv4, {QuotedText(settings.Address)})}));
        return NothingRan;
    }
    WSADATA winsock{};
    constexpr WORD version = MAKEWORD(2, 2);
    if (WSAStartup(version, &winsock) != 0) {
        console.Complain(Say(Text::ServeNoWinsock));
        return CannotServe;
    }
    Server server;
    server.Settings = settings;
    server.Console = &console;
    server.Live = LiveBoard(settings.Background);
    InitializeCriticalSection(&server.Lock);
    Running = &server;
    const int status = ServeWith(server);
    Running = nullptr;
    WSACleanup();
    return status;
}

}  // namespace simhost::serve
