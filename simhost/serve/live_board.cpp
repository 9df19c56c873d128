#include "live_board.h"

#include <algorithm>

#include "simhost/messages.h"

namespace simhost::serve {

namespace {

std::size_t Seat(std::int32_t channel)
{
    return static_cast<std::size_t>(channel - Board::FirstChannel);
}

bool Valid(std::int32_t channel)
{
    return channel >= Board::FirstChannel && channel <= Board::LastChannel;
}

}  // namespace

LiveBoard::LiveBoard(const std::vector<BoardUser>& background)
{
    for (const BoardUser& user : background) {
        if (Valid(user.Channel)) {
            seats_.at(Seat(user.Channel)) = user;
            held_.at(Seat(user.Channel)) = 1;
            background_.at(Seat(user.Channel)) = 1;
        }
    }
}

std::optional<std::int32_t> LiveBoard::Reserve()
{
    for (std::int32_t channel = FirstChannel; channel <= LastChannel; ++channel) {
        if (held_.at(Seat(channel)) == 0) {
            held_.at(Seat(channel)) = 1;
            return channel;
        }
    }
    return std::nullopt;
}

void LiveBoard::Release(std::int32_t channel)
{
    if (Valid(channel) && background_.at(Seat(channel)) == 0) {
        held_.at(Seat(channel)) = 0;
        seats_.at(Seat(channel)).reset();
    }
}

Result<std::string> LiveBoard::Login(std::int32_t channel, std::string_view handle)
{
    if (handle.empty()) {
        return Result<std::string>::Failure(Say(Text::ServeHandleEmpty));
    }
    if (handle.size() > Board::HandleLimit) {
        return Result<std::string>::Failure(
            Say(Text::ServeHandleLong, {std::to_string(Board::HandleLimit), std::to_string(handle.size())}));
    }
    if (handle.front() == ' ' || handle.back() == ' ') {
        return Result<std::string>::Failure(Say(Text::ServeHandleSpace));
    }
    const std::vector<const BoardUser*> online = Online();
    const auto taken = std::find_if(online.begin(), online.end(),
                                    [&](const BoardUser* user) { return user->Handle == handle; });
    if (taken != online.end()) {
        return Result<std::string>::Failure(Say(Text::ServeHandleTaken, {std::to_string((*taken)->Channel)}));
    }
    constexpr unsigned idCount = 10000;
    std::string id = std::to_string(nextId_);
    id = "U" + std::string(4 - std::min<std::size_t>(4, id.size()), '0') + id;
    nextId_ = nextId_ % (idCount - 1) + 1;
    BoardUser user;
    user.Channel = channel;
    user.Id = id;
    user.Handle = std::string(handle);
    user.Activity = std::string(MenuActivity);
    seats_.at(Seat(channel)) = user;
    return id;
}

void LiveBoard::SetActivity(std::int32_t channel, std::string_view activity)
{
    if (Valid(channel) && seats_.at(Seat(channel)).has_value()) {
        seats_.at(Seat(channel))->Activity = std::string(activity);
    }
}

std::uint8_t LiveBoard::IsOnline(std::int32_t channel) const
{
    const BoardUser* user = At(channel);
    return user != nullptr && user->Online ? 1 : 0;
}

const BoardUser* LiveBoard::At(std::int32_t channel) const
{
    if (!Valid(channel) || !seats_.at(Seat(channel)).has_value()) {
        return nullptr;
    }
    return &*seats_.at(Seat(channel));
}

bool LiveBoard::Background(std::int32_t channel) const
{
    return Valid(channel) && background_.at(Seat(channel)) != 0;
}

std::vector<const BoardUser*> LiveBoard::Online() const
{
    std::vector<const BoardUser*> online;
    for (const std::optional<BoardUser>& seat : seats_) {
        if (seat.has_value() && seat->Online) {
            online.push_back(&*seat);
        }
    }
    return online;
}

std::optional<std::int32_t> PlugInQueue::Want(std::int32_t channel)
{
    if (!inside_.has_value()) {
        inside_ = channel;
        return std::nullopt;
    }
    waiting_.push_back(channel);
    return inside_;
}

std::optional<std::int32_t> PlugInQueue::Finish()
{
    inside_.reset();
    if (waiting_.empty()) {
        return std::nullopt;
    }
    inside_ = waiting_.front();
    waiting_.pop_front();
    return inside_;
}

void PlugInQueue::Drop(std::int32_t channel)
{
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), channel), waiting_.end());
}

std::vector<std::int32_t> PlugInQueue::Clear()
{
    std::vector<std::int32_t> everyone;
    if (inside_.has_value()) {
        everyone.push_back(*inside_);
    }
    everyone.insert(everyone.end(), waiting_.begin(), waiting_.end());
    inside_.reset();
    waiting_.clear();
    return everyone;
}

}  // namespace simhost::serve
