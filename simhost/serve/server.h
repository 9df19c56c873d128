// simhost --serve: a board on a TCP port that several telnet clients use
// at once, the plug-ins run as a host runs them: one calling thread per
// plug-in, an instance per user's channel. The Windows edge (Winsock 2 as
// Windows 2000 has it, threads, events); the logic it drives is the plain
// C++ beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "charset.h"
#include "simhost/board.h"
#include "simhost/terminal.h"

namespace simhost::serve {

struct PlugInFile {
    std::string Path;   // as Windows opens it
    std::string Shown;  // as the sysop gave it
};

struct ServeSettings {
    std::vector<PlugInFile> PlugIns;
    std::vector<BoardUser> Background;
    std::uint16_t Port = 2323;
    std::string Address = "127.0.0.1";
    Charset DefaultCharset = Charset::Utf8;
    std::uint32_t InputTimeoutSeconds = 180;
    std::uint32_t IdleSeconds = 300;
    // How long an export call may run without calling the host: the
    // checker's time limit; 0 for none.
    std::uint32_t HangSeconds = 10;
    bool Trace = false;
};

// Runs until the sysop ends it with Ctrl+C: 0; CannotServe when the
// address and port cannot be had; RunFailed when a plug-in cannot be
// loaded.
int Serve(const ServeSettings& settings, Terminal& console);

}  // namespace simhost::serve
