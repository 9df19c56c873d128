// The board of a running server: the board file's users in the
// background, and the people connected, each on the lowest channel no
// one holds, with a handle unique among those online. And each plug-in's
// line of users: one inside it at a time, the others waiting in order.
// Plain C++; texts are code page 932.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/board.h"
#include "simhost/result.h"

namespace simhost::serve {

// Where a logged-in user is, as the host's record says it.
inline constexpr std::string_view MenuActivity = "Menu";

class LiveBoard {
public:
    // The channels people may take: those the plug-in keeps instances for.
    static constexpr std::int32_t FirstChannel = FirstServedChannel;
    static constexpr std::int32_t LastChannel = LastServedChannel;

    // The board file's users (Board::Users()).
    explicit LiveBoard(const std::vector<BoardUser>& background);

    // The lowest free channel, now held for a connection; none when every
    // line is busy.
    [[nodiscard]] std::optional<std::int32_t> Reserve();
    // The connection on it has gone: the channel is free again.
    void Release(std::int32_t channel);

    // The connection on `channel` becomes a user: the id given, or why not
    // ("... is already online").
    [[nodiscard]] Result<std::string> Login(std::int32_t channel, std::string_view handle);
    void SetActivity(std::int32_t channel, std::string_view activity);

    // As IsOnline and GetUserData answer: anyone logged in or in the
    // background.
    [[nodiscard]] std::uint8_t IsOnline(std::int32_t channel) const;
    [[nodiscard]] const BoardUser* At(std::int32_t channel) const;
    [[nodiscard]] bool Background(std::int32_t channel) const;
    // Everyone online, in channel order.
    [[nodiscard]] std::vector<const BoardUser*> Online() const;

private:
    static constexpr std::size_t SeatCount = Board::LastChannel - Board::FirstChannel + 1;
    std::array<std::optional<BoardUser>, SeatCount> seats_{};
    std::array<std::uint8_t, SeatCount> held_{};        // reserved by a connection or the background
    std::array<std::uint8_t, SeatCount> background_{};  // from the board file
    unsigned nextId_ = 1;
};

// One plug-in's users: the one inside it, then those waiting, in order.
class PlugInQueue {
public:
    // Nothing when the user may go in at once; else who is inside.
    std::optional<std::int32_t> Want(std::int32_t channel);
    // The one inside has come out: the next one to go in, if any.
    std::optional<std::int32_t> Finish();
    // A waiting user who has gone.
    void Drop(std::int32_t channel);
    [[nodiscard]] std::optional<std::int32_t> Inside() const { return inside_; }
    [[nodiscard]] const std::deque<std::int32_t>& Waiting() const { return waiting_; }
    // Everyone, inside first: for when the plug-in is gone.
    std::vector<std::int32_t> Clear();

private:
    std::optional<std::int32_t> inside_;
    std::deque<std::int32_t> waiting_;
};

}  // namespace simhost::serve
