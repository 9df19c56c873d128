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
        return Result<std::string>::Failure(Say(Text::BoardFieldNotCp932, {name, QuotedText(value), bytes.Problem()}));
    }
    if (bytes.Value().size() > limit) {
        return Result<std::string>::Failure(Say(Text::BoardFieldTooLong, {name, QuotedText(value),
                                                                          std::to_string(bytes.Value().size()),
                                                                          std::to_string(limit)}));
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
        return Result<std::int32_t>::Failure(
            Say(Text::BoardChannelOutside,
                {value.size() > 12 ? QuotedText(value) : std::string(value),
                 std::to_string(Board::FirstChannel) + ".." + std::to_string(Board::LastChannel)}));
    }
    if (error != std::errc() || stop != end) {
        return Result<std::int32_t>::Failure(Say(Text::BoardChannelNotNumber, {QuotedText(value)}));
    }
    return channel;
}

Result<BoardUser> ParseUser(std::string_view line)
{
    const std::vector<std::string_view> fields = SplitFields(line);
    if (fields.size() > FieldCount) {
        return Result<BoardUser>::Failure(
            Say(Text::BoardTooManyFields, {std::to_string(fields.size()), std::to_string(FieldCount), FieldNames}));
    }
    constexpr std::array<std::string_view, FieldCount> names = {"channel", "id", "handle", "activity"};
    for (std::size_t k = 0; k < FieldCount; ++k) {
        if (k >= fields.size() || fields[k].empty()) {
            return Result<BoardUser>::Failure(Say(Text::BoardMissingField, {names.at(k), FieldNames}));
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

namespace {

struct BytePlace {
    std::size_t Line = 0;    // from 1
    std::size_t Column = 0;  // in bytes, from 1
    unsigned Byte = 0;
};

BytePlace PlaceOf(std::string_view text, std::size_t offset)
{
    const std::string_view before = text.substr(0, offset);
    const std::size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    return {static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1, offset - lineStart + 1,
            static_cast<unsigned char>(text[offset])};
}

// The length of the UTF-8 sequence its first byte announces; 0 for a byte
// that starts none.
std::size_t Utf8Width(unsigned char lead)
{
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    return lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

std::size_t FirstBrokenUtf8Byte(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t width = Utf8Width(static_cast<unsigned char>(text[at]));
        bool valid = width != 0 && at + width <= text.size();
        if (valid) {
            (void)Utf8ToUtf16(text.substr(at, width), valid);
        }
        if (!valid) {
            return at;
        }
        at += width;
    }
    return text.size();
}

std::string HexByte(unsigned byte)
{
    constexpr std::string_view digits = "0123456789ABCDEF";
    return std::string("0x") + digits[(byte >> 4U) & 0xFU] + digits[byte & 0xFU];
}

std::string Located(std::string_view fileName, const BytePlace& place, const std::string& problem)
{
    return Say(Text::BoardByteAt, {fileName, std::to_string(place.Line), HexByte(place.Byte),
                                   std::to_string(place.Column), problem});
}

// The board file's text in UTF-8: as a sysop's editor saves it, UTF-8 with
// or without a byte order mark, or else code page 932. A byte order mark
// says UTF-8 for sure, so a broken sequence after it is an error, never a
// guess at another code page.
Result<std::string> BoardTextInUtf8(std::string_view text, std::string_view fileName)
{
    const bool marked = text.substr(0, Utf8Bom.size()) == Utf8Bom;
    if (marked) {
        text.remove_prefix(Utf8Bom.size());
    }
    bool utf8 = false;
    (void)Utf8ToUtf16(text, utf8);
    if (utf8 || text.empty()) {
        return std::string(text);
    }
    const BytePlace notUtf8 = PlaceOf(text, FirstBrokenUtf8Byte(text));
    if (marked) {
        return Result<std::string>::Failure(
            Located(fileName, notUtf8, Say(Text::BoardNotUtf8Marked)));
    }
    const std::optional<std::size_t> broken = FirstBrokenCp932Byte(text);
    if (broken.has_value()) {
        return Result<std::string>::Failure(
            Located(fileName, PlaceOf(text, *broken),
                    Say(Text::BoardNotCp932Byte) +
                        Say(Text::BoardNotUtf8Either, {std::to_string(notUtf8.Line), HexByte(notUtf8.Byte)})));
    }
    return Cp932ToUtf8(text);
}

}  // namespace

// The file name only labels errors; a mix-up shows in the first one.
Result<Board> ParseBoard(std::string_view file, std::string_view fileName)  // NOLINT(bugprone-easily-swappable-parameters)
{
    const Result<std::string> decoded = BoardTextInUtf8(file, fileName);
    if (!decoded.Ok()) {
        return Result<Board>::Failure(decoded.Problem());
    }
    std::string_view text = decoded.Value();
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
        Result<BoardUser> user = ParseUser(line);
        if (!user.Ok()) {
            return fail(user.Problem());
        }
        const std::int32_t channel = user.Value().Channel;
        if (!board.Add(std::move(user.Value()))) {
            return fail(Say(Text::BoardListedTwice,
                            {std::to_string(channel), std::to_string(firstLine.at(static_cast<std::size_t>(channel)))}));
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
