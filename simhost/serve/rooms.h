// What the server's rooms share (connection.cpp, console.cpp, runner.cpp,
// chat_board.cpp, server.cpp): a connection, a plug-in's host, the server's
// state under its one lock, and the calls from room to room. Windows only.
#pragma once

// select waits on at most FD_SETSIZE sockets: every connection, the
// listener and the wake-up socket. Winsock's header before windows.h,
// which would bring the old one.
#define FD_SETSIZE 128  // NOLINT(cppcoreguidelines-macro-usage)
#include <winsock2.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line_editor.h"
#include "live_board.h"
#include "server.h"
#include "simhost/host_rules.h"
#include "simhost/messages.h"
#include "simhost/plugin.h"
#include "telnet.h"

static_assert(FD_SETSIZE > 100 + 2, "every connection, the listener and the wake-up socket");

namespace simhost::serve {

enum class Stage : std::uint8_t { Probing, Charset, Handle, Menu, Chat, InPlugIn, Closing };

struct PlugInHost;

struct Connection {
    SOCKET Socket = INVALID_SOCKET;
    std::int32_t Channel = 0;
    std::string Peer;
    TelnetParser Telnet;
    ProbeReader Probe;
    LineEditor Editor{Charset::Utf8};
    Stage At = Stage::Probing;
    Stage Back = Stage::Menu;  // where a plug-in's run returns to
    std::optional<Charset> Probed;
    std::string TerminalType = "unknown";
    unsigned Width = 0;
    unsigned Height = 0;
    DWORD Since = 0;
    DWORD LastInput = 0;
    std::string Out;
    std::string Prompt;                // in the connection's charset
    std::vector<std::string> Held;     // what arrived inside a plug-in, UTF-8 lines
    PlugInHost* Using = nullptr;       // inside or waiting for
    std::uint8_t Escape = 0;           // inside a terminal's escape sequence: 1 after ESC, 2 after ESC [
    bool Gone = false;
};

struct PlugInHost {
    PlugInFile File;
    std::string Name = "?";  // UTF-8
    std::unique_ptr<PlugIn> Dll;
    HANDLE Thread = nullptr;
    HANDLE Job = nullptr;
    HANDLE LineReady = nullptr;
    HANDLE Loaded = nullptr;
    DWORD ThreadId = 0;
    PlugInQueue Queue;
    std::int32_t Channel = -1;  // the one it is called for
    bool Awaiting = false;      // inside InputLine
    std::optional<std::string> Line;
    bool Leave = false;
    bool TimedOut = false;
    bool Stopping = false;
    bool Broken = false;
    bool Unloaded = false;
    // Inside an export since Sign without a host call: the watchdog's clock.
    bool Busy = false;
    DWORD Sign = 0;
    // Set aside by the watchdog: its thread is left where it hangs.
    bool Hung = false;
    // A hazard said on the console, once a rule.
    std::array<std::uint8_t, static_cast<std::size_t>(HostRule::Count)> Warned{};
    std::string LoadProblem;  // whole, naming the plug-in
    std::string Fault;
    bool Crashed = false;  // its first fault was a crash, not a rule broken
    std::string Doing;  // under the lock: the watchdog reads it
    std::string Reply;  // NUL-ended, the host's until its next call
    // What IsOnline answered for each channel within the export call now running.
    std::array<std::optional<std::uint32_t>, Board::LastChannel + 1> Answered{};
};

struct Server {
    ServeSettings Settings;
    Terminal* Console = nullptr;
    CRITICAL_SECTION Lock{};
    LiveBoard Live{std::vector<BoardUser>{}};
    std::map<std::int32_t, std::unique_ptr<Connection>> Connections;
    std::vector<std::unique_ptr<PlugInHost>> Hosts;
    SOCKET Wake = INVALID_SOCKET;
    sockaddr_in WakeAddress{};
    volatile LONG StopAsked = 0;
    volatile LONG WakePending = 0;  // one byte on the wake-up socket at a time
};

extern Server* Running;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

class Locked {
public:
    Locked() { EnterCriticalSection(&Running->Lock); }
    ~Locked() { LeaveCriticalSection(&Running->Lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    Locked(Locked&&) = delete;
    Locked& operator=(Locked&&) = delete;
};

// server.cpp: select returns to look at what changed.
void WakeMain();

// console.cpp, the sysop's: one line an event.
void Event(const std::string& utf8);
// With --trace: every call between host and plug-in, texts in hex too.
void Trace(const PlugInHost* host, const std::string& call);
std::string Handle(const BoardUser* user);
std::string Who(std::int32_t channel);
BOOL WINAPI ConsoleControl(DWORD event);

// connection.cpp: what a user's terminal is sent, and their socket.
void Tell(Connection& connection, std::string_view utf8);
void ShowPrompt(Connection& connection, std::string_view utf8);
// Above the line being typed, which is redrawn; inside a plug-in it waits.
void Deliver(Connection& connection, const std::string& utf8Line);
// The connection on a channel, unless it has gone.
Connection* At(std::int32_t channel);
// why: a message of the who, said on the console.
void Disconnect(Connection& connection, Text why);
void Accept(SOCKET listener);
void Read(Connection& connection);
void Write(Connection& connection);

// runner.cpp: a plug-in's calling thread, and the watchdog over it.
DWORD WINAPI PlugInThread(void* argument);
void ReturnFromPlugIn(Connection& connection);
// The watchdog, from the main thread's timer: a plug-in inside an export
// that has neither returned nor called the host for the time allowed.
void Watchdog(PlugInHost& host, DWORD now);

// chat_board.cpp: the board's menu and chat, on the main thread.
void ShowPlacePrompt(Connection& connection);
void Close(Connection& connection);
void Connected(Connection& connection, Charset charset);
void Line(Connection& connection, const std::string& line);

}  // namespace simhost::serve
