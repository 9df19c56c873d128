// A user's connection: telnet and the line editor on its socket, what
// its terminal is sent in its charset, its arrival and its end.
#include "rooms.h"

#include <array>

#include "simhost/cp932.h"

namespace simhost::serve {

namespace {

constexpr std::size_t ReadSize = 4096;

// controls in caret form, a character code page 932 lacks as "?", IAC
// doubled.
std::string LinesAndControls(std::string_view utf8)
{
    std::string text;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const auto c = static_cast<unsigned char>(utf8[at]);
        const bool crLf = c == '\r' && at + 1 < utf8.size() && utf8[at + 1] == '\n';
        if (c == '\n' || (c == '\r' && !crLf)) {
            text += "\r\n";
        } else if (c < 0x20 || c == 0x7F) {
            text += c == '\r' ? std::string() : std::string{'^', c == 0x7F ? '?' : static_cast<char>(c + '@')};
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

// Each character as code page 932, "?" for one it lacks.
std::string Cp932Characters(std::string_view utf8)
{
    std::string cp932;
    for (std::size_t at = 0; at < utf8.size();) {
        std::size_t length = CharacterLength(Charset::Utf8, static_cast<unsigned char>(utf8[at]));
        length = length == 0 ? 1 : length;
        const std::string_view character = utf8.substr(at, length);
        at += length;
        if (character.size() == 1) {
            cp932 += character;
            continue;
        }
        const Result<std::string> converted = ToCp932(character);
        cp932 += converted.Ok() ? converted.Value() : std::string("?");
    }
    return cp932;
}

// A UTF-8 text as the connection's terminal takes it: line ends as CR LF,
// controls in caret form, a character code page 932 lacks as "?", IAC
// doubled.
std::string ForTerminal(const Connection& connection, std::string_view utf8)
{
    std::string text = LinesAndControls(utf8);
    if (connection.Editor.GetCharset() == Charset::Cp932) {
        text = Cp932Characters(text);
    }
    std::string doubled;
    for (const char c : text) {
        doubled += c;
        if (static_cast<unsigned char>(c) == telnet::Iac) {
            doubled += c;
        }
    }
    return doubled;
}

class Typing final : public TelnetSink {
public:
    explicit Typing(Connection& connection) : connection_(connection) {}
    void Data(unsigned char byte) override
    {
        if (connection_.At == Stage::Probing) {
            if (const std::optional<Charset> told = connection_.Probe.Feed(byte)) {
                connection_.Probed = told;
            }
            return;
        }
        // A key's sequence or a late answer to the probe: nothing to type.
        constexpr unsigned char escape = 0x1B;
        if (byte == escape || connection_.Escape != 0) {
            const bool final = connection_.Escape == 2 ? byte >= 0x40 && byte <= 0x7E
                                                       : connection_.Escape == 1 && byte != '[';
            connection_.Escape = byte == escape ? 1 : final ? 0 : 2;
            return;
        }
        Echo(connection_.Editor.Type(byte));
    }
    void Enter() override
    {
        if (connection_.At == Stage::Probing || connection_.At == Stage::Closing) {
            return;
        }
        std::string line;
        Echo(connection_.Editor.Enter(line));
        Line(connection_, line);
    }
    void Erase() override
    {
        if (connection_.At != Stage::Probing) {
            Echo(connection_.Editor.Erase());
        }
    }
    void TerminalType(std::string_view name) override { connection_.TerminalType = std::string(name); }
    void WindowSize(unsigned width, unsigned height) override  // NOLINT(bugprone-easily-swappable-parameters): the option's order
    {
        connection_.Width = width;
        connection_.Height = height;
    }

private:
    void Echo(const std::string& bytes)
    {
        if (connection_.Telnet.Echoing() || bytes == "\a") {
            connection_.Out += bytes;
        }
    }
    Connection& connection_;
};


}  // namespace

void Tell(Connection& connection, std::string_view utf8)
{
    if (!connection.Gone) {
        connection.Out += ForTerminal(connection, utf8);
    }
}

void ShowPrompt(Connection& connection, std::string_view utf8)
{
    connection.Prompt = ForTerminal(connection, utf8);
    connection.Out += connection.Prompt + connection.Editor.Line();
}

// Above the line being typed, which is redrawn; inside a plug-in it waits.
void Deliver(Connection& connection, const std::string& utf8Line)
{
    if (connection.Gone || connection.At == Stage::Closing || connection.At < Stage::Menu) {
        return;
    }
    if (connection.At == Stage::InPlugIn) {
        connection.Held.push_back(utf8Line);
        return;
    }
    connection.Out += connection.Editor.Above(ForTerminal(connection, utf8Line + "\n"), connection.Prompt);
}

Connection* At(std::int32_t channel)
{
    const auto found = Running->Connections.find(channel);
    return found == Running->Connections.end() || found->second->Gone ? nullptr : found->second.get();
}

void Disconnect(Connection& connection, Text why)
{
    if (!connection.Gone) {
        const bool named = Running->Live.At(connection.Channel) != nullptr;
        Event(Say(why, {Who(connection.Channel) + (named ? "" : " " + connection.Peer)}));
    }
    closesocket(connection.Socket);
    connection.Socket = INVALID_SOCKET;
    connection.Gone = true;
    PlugInHost* host = connection.Using;
    if (host != nullptr && host->Channel == connection.Channel && !host->Unloaded) {
        host->Leave = true;
        SetEvent(host->LineReady);
        return;  // the plug-in's thread frees the channel after Free
    }
    if (host != nullptr) {
        host->Queue.Drop(connection.Channel);
    }
    const std::int32_t channel = connection.Channel;
    Running->Live.Release(channel);
    Running->Connections.erase(channel);
}

void Accept(SOCKET listener)
{
    sockaddr_in peer{};
    int length = sizeof peer;
    const SOCKET socket = accept(listener, reinterpret_cast<sockaddr*>(&peer), &length);
    if (socket == INVALID_SOCKET) {
        return;
    }
    const std::string address = std::string(inet_ntoa(peer.sin_addr)) + ":" + std::to_string(ntohs(peer.sin_port));
    const std::optional<std::int32_t> channel = Running->Live.Reserve();
    if (!channel.has_value()) {
        // Its terminal is not asked: the board's charset.
        std::string busy = Say(Text::ServeBusy) + "\r\n";
        busy = Running->Settings.DefaultCharset == Charset::Cp932 ? Cp932Characters(busy) : busy;
        send(socket, busy.data(), static_cast<int>(busy.size()), 0);
        closesocket(socket);
        Event(Say(Text::ServeRefused, {address}));
        return;
    }
    u_long nonBlocking = 1;
    ioctlsocket(socket, static_cast<long>(FIONBIO), &nonBlocking);  // NOLINT(google-runtime-int)
    auto connection = std::make_unique<Connection>();
    connection->Socket = socket;
    connection->Channel = *channel;
    connection->Peer = address;
    connection->Since = GetTickCount();
    connection->LastInput = connection->Since;
    connection->Out = connection->Telnet.Opening() + std::string(ProbeBytes());
    Running->Connections[*channel] = std::move(connection);
}

void Read(Connection& connection)
{
    std::array<char, ReadSize> buffer{};
    const int got = recv(connection.Socket, buffer.data(), static_cast<int>(buffer.size()), 0);
    if (got == 0 || (got < 0 && WSAGetLastError() != WSAEWOULDBLOCK)) {
        Disconnect(connection, Text::ServeDisconnected);
        return;
    }
    if (got < 0) {
        return;
    }
    connection.LastInput = GetTickCount();
    Typing typing(connection);
    std::string reply;
    connection.Telnet.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), typing, reply);
    connection.Out += reply;
}

void Write(Connection& connection)
{
    const int sent = send(connection.Socket, connection.Out.data(), static_cast<int>(connection.Out.size()), 0);
    if (sent > 0) {
        connection.Out.erase(0, static_cast<std::size_t>(sent));
    } else if (WSAGetLastError() != WSAEWOULDBLOCK) {
        Disconnect(connection, Text::ServeDisconnected);
    }
}

// Timers and ends: the probe's second, an idle login, a finished goodbye,

}  // namespace simhost::serve
