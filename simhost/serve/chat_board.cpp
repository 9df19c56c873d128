// The board's menu and chat on the main thread: logging in with a
// charset and a handle, chatting, listing who is online, asking for a
// plug-in, leaving.
#include "rooms.h"

#include "simhost/cp932.h"
#include "simhost/messages.h"

namespace simhost::serve {

namespace {

// What the charset's sample reads, in either language.
constexpr std::string_view Sample = "日本語のテキスト";

std::string MenuText()
{
    return Say(Text::ServeMenu) + "\n";
}

void TellCharset(Connection& connection, Charset charset)
{
    Tell(connection, Say(Text::ServeCharset, {CharsetName(charset), Sample}) + "\n");
}


}  // namespace

void ShowPlacePrompt(Connection& connection)
{
    ShowPrompt(connection, connection.At == Stage::Chat ? "chat> " : "menu> ");
}

void Close(Connection& connection)
{
    connection.At = Stage::Closing;
}

namespace {

void ListOnline(Connection& connection)
{
    std::string text = Say(Text::ServeOnline) + "\n";
    for (const BoardUser* user : Running->Live.Online()) {
        text += "  CH:" + std::to_string(user->Channel) + " " + Cp932ToUtf8(user->Handle) + " (" +
                Cp932ToUtf8(user->Id) + ", " + Cp932ToUtf8(user->Activity) + ")" +
                (Running->Live.Background(user->Channel) ? Say(Text::ServeFromBoardFile) : std::string()) + "\n";
    }
    Tell(connection, text);
}

void Run(Connection& connection, std::string_view which)
{
    const auto& hosts = Running->Hosts;
    std::size_t index = 0;
    if (hosts.size() > 1) {
        const std::string chosen(which);
        const bool number = !chosen.empty() && chosen.size() < 3 &&
                            chosen.find_first_not_of("0123456789") == std::string::npos;
        index = number ? static_cast<std::size_t>(std::stoul(chosen)) : 0;
        if (index < 1 || index > hosts.size()) {
            std::string list = Say(Text::ServeWhichOne) + "\n";
            for (std::size_t k = 0; k < hosts.size(); ++k) {
                list += "  " + std::to_string(k + 1) + " " + hosts[k]->Name +
                        (hosts[k]->Unloaded ? Say(Text::ServeMarkedUnloaded) : std::string()) + "\n";
            }
            Tell(connection, list);
            ShowPlacePrompt(connection);
            return;
        }
        --index;
    }
    PlugInHost& host = *hosts.at(index);
    if (host.Unloaded || host.Broken) {
        Tell(connection, Say(Text::ServeWasUnloaded, {host.Name}) + "\n");
        ShowPlacePrompt(connection);
        return;
    }
    connection.Back = connection.At;
    connection.At = Stage::InPlugIn;
    connection.Using = &host;
    connection.Prompt.clear();
    if (const std::optional<std::int32_t> inside = host.Queue.Want(connection.Channel)) {
        const std::string user = Handle(Running->Live.At(*inside));
        Event(Say(Text::ServeWaits, {Who(connection.Channel), host.Name, user}));
        Tell(connection, Say(Text::ServeWaiting, {user, host.Name}) + "\n");
        return;
    }
    Event(Say(Text::ServeRuns, {Who(connection.Channel), host.Name}));
    host.Channel = connection.Channel;
    SetEvent(host.Job);
}

// A line the user typed, in code page 932, or why it cannot be.
Result<std::string> Cp932Line(const Connection& connection, const std::string& line)
{
    if (connection.Editor.GetCharset() == Charset::Cp932) {
        return line;
    }
    return ToCp932(line);
}

void Chat(Connection& from, const std::string& cp932)
{
    const std::string text = "[" + Handle(Running->Live.At(from.Channel)) + "] " + Cp932ToUtf8(cp932);
    for (auto& [channel, connection] : Running->Connections) {
        const BoardUser* user = Running->Live.At(channel);
        if (connection.get() != &from && user != nullptr && user->Activity == ChatActivity) {
            Deliver(*connection, text);
        }
    }
}

void Quit(Connection& connection)
{
    Tell(connection, Say(Text::ServeGoodbye) + "\n");
    Close(connection);
}

void Logged(Connection& connection, const std::string& line)
{
    const Result<std::string> text = Cp932Line(connection, line);
    if (!text.Ok()) {
        Tell(connection, Say(Text::NotSentRetry, {text.Problem()}) + "\n");
        ShowPlacePrompt(connection);
        return;
    }
    const std::string& said = text.Value();
    const std::string word = said.substr(0, said.find(' '));
    const std::string rest = said.size() > word.size() ? said.substr(word.size() + 1) : std::string();
    if (connection.At == Stage::Menu) {
        if (word == "c" || word == "chat") {
            connection.At = Stage::Chat;
            Running->Live.SetActivity(connection.Channel, ChatActivity);
            Tell(connection, Say(Text::ServeChatHelp, {"/who, /run, /menu, /quit"}) + "\n");
        } else if (word == "w" || word == "who") {
            ListOnline(connection);
        } else if (word == "r" || word == "run") {
            Run(connection, rest);
            return;
        } else if (word == "q" || word == "quit") {
            Quit(connection);
            return;
        } else if (!said.empty()) {
            Tell(connection, MenuText());
        }
    } else if (word == "/who") {
        ListOnline(connection);
    } else if (word == "/run") {
        Run(connection, rest);
        return;
    } else if (word == "/menu") {
        connection.At = Stage::Menu;
        Running->Live.SetActivity(connection.Channel, MenuActivity);
        Tell(connection, MenuText());
    } else if (word == "/quit") {
        Quit(connection);
        return;
    } else if (!said.empty()) {
        Chat(connection, said);
    }
    ShowPlacePrompt(connection);
}

void AskHandle(Connection& connection)
{
    ShowPrompt(connection, Say(Text::ServeAskHandle));
}


}  // namespace

void Connected(Connection& connection, Charset charset)
{
    connection.Out += ProbeCleanup();
    connection.Editor.SetCharset(charset);
    connection.At = Stage::Charset;
    const std::string terminal = connection.TerminalType == "unknown" ? Say(Text::ServeUnknown) : connection.TerminalType;
    const std::string window = connection.Width == 0
                                   ? Say(Text::ServeUnknown)
                                   : std::to_string(connection.Width) + "x" + std::to_string(connection.Height);
    Event(Say(Text::ServeConnect,
              {connection.Peer, std::to_string(connection.Channel), terminal, window, CharsetName(charset)}));
    Tell(connection, Say(Text::ServeGreeting, {SayCount(Text::CountPlugIns, Running->Hosts.size())}) + "\n");
    TellCharset(connection, charset);
    ShowPrompt(connection, Say(Text::ServeAskCharset));
}

void Line(Connection& connection, const std::string& line)
{
    switch (connection.At) {
    case Stage::Charset: {
        const bool sjis = line == "s" || line == "S";
        const bool utf8 = line == "u" || line == "U";
        if (sjis || utf8) {
            const Charset chosen = sjis ? Charset::Cp932 : Charset::Utf8;
            connection.Editor.SetCharset(chosen);
            TellCharset(connection, chosen);
            Event(Say(Text::ServeChose, {std::to_string(connection.Channel), CharsetName(chosen)}));
        }
        connection.At = Stage::Handle;
        AskHandle(connection);
        return;
    }
    case Stage::Handle: {
        const Result<std::string> handle = Cp932Line(connection, line);
        const Result<std::string> id = handle.Ok() ? Running->Live.Login(connection.Channel, handle.Value())
                                                   : Result<std::string>::Failure(handle.Problem());
        if (!id.Ok()) {
            Tell(connection, Say(Text::ServeHandleRefused, {id.Problem()}) + "\n");
            AskHandle(connection);
            return;
        }
        connection.At = Stage::Menu;
        Event(Say(Text::ServeLoggedIn, {Who(connection.Channel), id.Value()}));
        Tell(connection, Say(Text::ServeWelcome, {Who(connection.Channel), id.Value()}) + "\n" + MenuText());
        ShowPlacePrompt(connection);
        return;
    }
    case Stage::Menu:
    case Stage::Chat: Logged(connection, line); return;
    case Stage::InPlugIn: {
        PlugInHost* host = connection.Using;
        if (host == nullptr || host->Channel != connection.Channel || !host->Awaiting) {
            return;  // typed ahead while the plug-in is not asking
        }
        const Result<std::string> reply = Cp932Line(connection, line);
        if (!reply.Ok()) {
            Tell(connection, Say(Text::NotSentRetry, {reply.Problem()}) + "\n");
            connection.Out += connection.Prompt;
            return;
        }
        host->Line = reply.Value();
        host->Awaiting = false;
        connection.Prompt.clear();
        SetEvent(host->LineReady);
        return;
    }
    case Stage::Probing:
    case Stage::Closing: return;
    }
}

}  // namespace simhost::serve
