#include "board.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <tuple>
#include <utility>

#include "cp932.h"
#include "messages.h"

namespace simhost {

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view Blanks = " \t";
constexpr std::string_view FieldNames = "channel | id | handle | activity";
constexpr std::size_t FieldCount = 4;

std::string_view Trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t bar = line.find('|');
        fields.push_back(Trim(line.substr(0, bar)));
        if (bar == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(bar + 1);
    }
}

// One field in code page 932 within its capacity, or why it is not.
Result<std::string> Cp932Field(std::string_view name, std::string_view value, std::size_t limit)
{
    Result<std::string> bytes = ToCp932(value);
    if (!bytes.Ok()) {
        return Result<std::string>::Failure(std::string(name) + " " + QuotedText(value) + " " + bytes.Problem());
    }
    if (bytes.Value().size() > limit) {
        return Result<std::string>::Failure(std::string(name) + " " + QuotedText(value) + " is " +
                                            std::to_string(bytes.Value().size()) +
                                            " bytes in code page 932, at most " + std::to_string(limit));
    }
    return bytes;
}

Result<std::int32_t> ChannelField(std::string_view value)
{
    std::int32_t channel = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, channel);
    if (error == std::errc::result_out_of_range ||
        (error == std::errc() && stop == end && (channel < Board::FirstChannel || channel > Board::LastChannel))) {
        return Result<std::int32_t>::Failure("channel " + (value.size() > 12 ? QuotedText(value) : std::string(value)) +
                                             " is outside " +
                                             std::to_string(Board::FirstChannel) + ".." +
                                             std::to_string(Board::LastChannel));
    }
    if (error != std::errc() || stop != end) {
        return Result<std::int32_t>::Failure("channel " + QuotedText(value) + " is not a number");
    }
    return channel;
}

Result<BoardUser> ParseUser(std::string_view line)
{
    const std::vector<std::string_view> fields = SplitFields(line);
    if (fields.size() > FieldCount) {
        return Result<BoardUser>::Failure(std::to_string(fields.size()) + " fields, expected " +
                                          std::to_string(FieldCount) + ": " + std::string(FieldNames));
    }
    constexpr std::array<std::string_view, FieldCount> names = {"channel", "id", "handle", "activity"};
    for (std::size_t k = 0; k < FieldCount; ++k) {
        if (k >= fields.size() || fields[k].empty()) {
            return Result<BoardUser>::Failure("missing field: no " + std::string(names.at(k)) + " (expected " +
                                              std::string(FieldNames) + ")");
        }
    }
    const Result<std::int32_t> channel = ChannelField(fields[0]);
    if (!channel.Ok()) {
        return Result<BoardUser>::Failure(channel.Problem());
    }
    BoardUser user;
    user.Channel = channel.Value();
    const bool online = fields[3] != OfflineMark;
    const std::string_view activity = online ? fields[3] : std::string_view();
    const std::array<std::tuple<std::string_view, std::string_view, std::size_t, std::string*>, 3> texts = {{
        {"id", fields[1], Board::IdLimit, &user.Id},
        {"handle", fields[2], Board::HandleLimit, &user.Handle},
        {"activity", activity, Board::ActivityLimit, &user.Activity},
    }};
    for (const auto& [name, value, limit, target] : texts) {
        Result<std::string> bytes = Cp932Field(name, value, limit);
        if (!bytes.Ok()) {
            return Result<BoardUser>::Failure(bytes.Problem());
        }
        *target = std::move(bytes.Value());
    }
    user.Online = online;
    return user;
}

}  // namespace

const BoardUser* Board::At(std::int32_t channel) const
{
    const auto found = std::find_if(users_.begin(), users_.end(),
                                    [channel](const BoardUser& user) { return user.Channel == channel; });
    return found == users_.end() ? nullptr : &*found;
}

bool Board::Add(BoardUser user)
{
    const auto place = std::lower_bound(users_.begin(), users_.end(), user.Channel,
                                        [](const BoardUser& seated, std::int32_t channel) {
                                            return seated.Channel < channel;
                                        });
    if (place != users_.end() && place->Channel == user.Channel) {
        return false;
    }
    users_.insert(place, std::move(user));
    return true;
}

namespace {

bool IsServed(std::int32_t channel)
{
    return channel >= FirstServedChannel && channel <= LastServedChannel;
}

std::string ServedChannels()
{
    return std::to_string(FirstServedChannel) + ".." + std::to_string(LastServedChannel);
}


Result<std::int32_t> AskedChannel(const Board& board, std::int32_t asked)
{
    if (!IsServed(asked)) {
        return Result<std::int32_t>::Failure(Say(Text::ChannelOnlyReceives, {std::to_string(asked), ServedChannels()}));
    }
    const BoardUser* user = board.At(asked);
    if (user == nullptr || !user->Online) {
        return Result<std::int32_t>::Failure(
            Say(Text::NobodyOnlineThere, {std::to_string(asked)}) +
            (user != nullptr ? Say(Text::KnownNotOnline, {Cp932ToUtf8(user->Handle)}) : ""));
    }
    return asked;
}

void AddToList(std::string& list, std::int32_t channel)
{
    list += (list.empty() ? "" : ", ") + std::to_string(channel);
}

}  // namespace

Result<std::int32_t> InvokingChannel(const Board& board, std::optional<std::int32_t> asked)
{
    if (asked.has_value()) {
        return AskedChannel(board, *asked);
    }
    std::string online;
    std::string onlineUnserved;
    for (const BoardUser& user : board.Users()) {
        if (user.Online && IsServed(user.Channel) && user.Activity == ChatActivity) {
            return user.Channel;
        }
        if (user.Online) {
            AddToList(IsServed(user.Channel) ? online : onlineUnserved, user.Channel);
        }
    }
    if (!online.empty()) {
        return Result<std::int32_t>::Failure(Say(Text::NobodyInChat, {ServedChannels(), online}));
    }
    if (board.Users().empty()) {
        return Result<std::int32_t>::Failure(Say(Text::BoardNoUsers));
    }
    return Result<std::int32_t>::Failure(Say(Text::NobodyOnline, {ServedChannels()}) +
                                         (onlineUnserved.empty() ? "" : Say(Text::OnlyReceives, {onlineUnserved})));
}

// The file name only labels errors; a mix-up shows in the first one.
Result<Board> ParseBoard(std::string_view text, std::string_view fileName)  // NOLINT(bugprone-easily-swappable-parameters)
{
    if (text.substr(0, Utf8Bom.size()) == Utf8Bom) {
        text.remove_prefix(Utf8Bom.size());
    }
    Board board;
    std::vector<std::size_t> firstLine(static_cast<std::size_t>(Board::LastChannel) + 1, 0);
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        line = Trim(line);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto fail = [&](const std::string& problem) {
            return Result<Board>::Failure(std::string(fileName) + ":" + std::to_string(number) + ": " + problem);
        };
        bool utf8 = false;
        (void)Utf8ToUtf16(line, utf8);
        if (!utf8) {
            return fail("the line is not valid UTF-8");
        }
        Result<BoardUser> user = ParseUser(line);
        if (!user.Ok()) {
            return fail(user.Problem());
        }
        const std::int32_t channel = user.Value().Channel;
        if (!board.Add(std::move(user.Value()))) {
            return fail("channel " + std::to_string(channel) + " is listed twice (first on line " +
                        std::to_string(firstLine.at(static_cast<std::size_t>(channel))) + ")");
        }
        firstLine.at(static_cast<std::size_t>(channel)) = number;
    }
    return board;
}

// Users on scattered channels, the first and the last among them: some in
// the chat, some online doing something else (activities that only look
// like the chat's), one known but not online. 能 and 表 end in byte 0x5C;
// the handle on channel 42 fills all 15 bytes.
const std::string_view BuiltInBoardText =
    "# channel | id    | handle          | activity\n"
    "0         | SYSOP | 管理人          | Chat\n"
    "3         | T0003 | Taro            | Chat\n"
    "9         | H0009 | 花子            | Chat\n"
    "21        | J0021 | Jiro            | Menu\n"
    "42        | N0042 | 能勢の表計算係A | Chat\n"
    "55        | K0055 | Ken             | chat\n"
    "64        | S0064 | 眠り猫          | -\n"
    "77        | C0077 | ちゃったー      | Chatter\n"
    "100       | Z0100 | 百太郎          | Chat\n";

Board BuiltInBoard()
{
    // The text is fixed and a test parses it; a failure here is a broken build.
    Result<Board> board = ParseBoard(BuiltInBoardText, "built-in board");
    return board.Ok() ? std::move(board.Value()) : Board();
}

}  // namespace simhost
