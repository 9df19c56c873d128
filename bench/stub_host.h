// A host that does the least a real one must for each entry the command
// calls, so that what is measured beside it is the plug-in's own cost.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "boundary/host_records.h"

namespace quobrell::bench {

inline constexpr std::int32_t BoardChannels = 101;
inline constexpr std::size_t KeptTextSize = 256;

// One host's users and what it keeps of the texts it is handed. Its address
// is the context value of every entry.
struct TBoard {
    std::array<std::uint8_t, BoardChannels> Online{};  // IsOnline's answers
    std::array<TUserData, BoardChannels> Users{};
    const char* Reply = "";  // what InputLine returns

    char Shown[KeptTextSize]{};
    char Prompt[KeptTextSize]{};
    char Sender[KeptTextSize]{};
    char Message[KeptTextSize]{};
};

// 101 users, every one online and in the chat: handles and ids of the kinds
// a Japanese board has, double-byte ones with trail byte 0x5C among them,
// and a reply longer than a telegram holds.
TBoard FullBoard();
// The same users, nobody online.
TBoard EmptyBoard();

// A record whose entries lead to the stubs: GetUserData copies the 63-byte
// record, every entry given a text copies it into the board's own buffer.
THostInterface StubRecord(TBoard& board);

// A record with the stubs' answers that writes every call into `trace`, to
// prove that two callers make the same calls with the same texts.
struct TTracingHost {
    TBoard* Board;
    std::string Trace;
};
THostInterface TracingRecord(TTracingHost& host);

}  // namespace quobrell::bench
