// The users the simulated host has on its channels: built in, or read from
// a board file of one user a line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/contract.h"
#include "result.h"

namespace simhost {

struct BoardUser {
    std::int32_t Channel = 0;
    std::string Id;        // code page 932, at most IdLimit bytes
    std::string Handle;    // code page 932, at most HandleLimit bytes
    std::string Activity;  // code page 932, at most ActivityLimit bytes
    bool Online = true;    // a user who is not online has no activity
};

class Board {
public:
    // Every channel the plug-in asks about.
    static constexpr std::int32_t FirstChannel = 0;
    static constexpr std::int32_t LastChannel = zelvane::LastScannedChannel;
    // The capacities of the host's user record, in code page 932 bytes.
    static constexpr std::size_t IdLimit = 8;
    static constexpr std::size_t HandleLimit = 15;
    static constexpr std::size_t ActivityLimit = 8;

    // Null when nobody is known on the channel.
    [[nodiscard]] const BoardUser* At(std::int32_t channel) const;
    // In ascending channel order.
    [[nodiscard]] const std::vector<BoardUser>& Users() const { return users_; }

    // False, with nothing added, when the channel is taken.
    bool Add(BoardUser user);

private:
    std::vector<BoardUser> users_;
};

// The activity that puts a user in the chat, as the host's record holds it.
inline constexpr std::string_view ChatActivity = "Chat";
// Written in place of an activity for a user known to the host but not online.
inline constexpr std::string_view OfflineMark = "-";

// The plug-in keeps an instance only for these channels, so only their
// users can run its command; the user on a channel past them can still
// receive telegrams.
inline constexpr std::int32_t FirstServedChannel = 0;
inline constexpr std::int32_t LastServedChannel = zelvane::InstanceCount - 1;

// The invoking user's channel: the one asked for, or else the first user
// in the chat on a served channel; or why nobody can run the command.
[[nodiscard]] Result<std::int32_t> InvokingChannel(const Board& board, std::optional<std::int32_t> asked);

// A board from the bytes of a board file: UTF-8, with or without a byte
// order mark, or else code page 932 (Shift-JIS), as a Japanese editor saves
// it. A problem names the file and the line ("board.txt:4: ..."), and a
// byte that is neither, its value and column.
[[nodiscard]] Result<Board> ParseBoard(std::string_view file, std::string_view fileName);

// The board used when none is given, in the board file format.
extern const std::string_view BuiltInBoardText;
[[nodiscard]] Board BuiltInBoard();

}  // namespace simhost
