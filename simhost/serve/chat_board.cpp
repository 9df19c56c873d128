// The board's menu and chat on the main thread: logging in with a
// charset and a handle, chatting, listing who is online, asking for a
// plug-in, leaving.
#include "rooms.h"

#include "simhost/cp932.h"

namespace simhost::serve {

namespace {

constexpr std::string_view MenuText =
    "Menu: c = chat, w = who is online, r = run a plug-in, q = quit\n";
constexpr std::string_view ChatHelp =
    "You are in the chat: what you type goes to everyone here. /who, /run, /menu, /quit\n";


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
    std::string text = "Online:\n";
    for (const BoardUser* user : Running->Live.Online()) {
        text += "  CH:" + std::to_string(user->Channel) + " " + Cp932ToUtf8(user->Handle) + " (" +
                Cp932ToUtf8(user->Id) + ", " + Cp932ToUtf8(user->Activity) + ")" +
                (Running->Live.Background(user->Channel) ? " [board file]" : "") + "\n";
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
            std::string list = "Which one? (run N)\n";
            for (std::size_t k = 0; k < hosts.size(); ++k) {
                list += "  " + std::to_string(k + 1) + " " + hosts[k]->Name +
                        (hosts[k]->Unloaded ? " (unloaded)" : "") + "\n";
            }
            Tell(connection, list);
            ShowPlacePrompt(connection);
            return;
        }
        --index;
    }
    PlugInHost& host = *hosts.at(index);
    if (host.Unloaded || host.Broken) {
        Tell(connection, "(" + host.Name + " was unloaded)\n");
        ShowPlacePrompt(connection);
        return;
    }
    connection.Back = connection.At;
    connection.At = Stage::InPlugIn;
    connection.Using = &host;
    connection.Prompt.clear();
    if (const std::optional<std::int32_t> inside = host.Queue.Want(connection.Channel)) {
        const std::string user = Handle(Running->Live.At(*inside));
        Event(Who(connection.Channel) + " waits for " + host.Name + " (" + user + " is using it)");
        Tell(connection, "waiting: " + user + " is using " + host.Name + "\n");
        return;
    }
    Event(Who(connection.Channel) + " runs " + host.Name);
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
    Tell(connection, "Goodbye.\n");
    Close(connection);
}

void Logged(Connection& connection, const std::string& line)
{
    const Result<std::string> text = Cp932Line(connection, line);
    if (!text.Ok()) {
        Tell(connection, "(not sent: it " + text.Problem() + "; try again)\n");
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
            Tell(connection, std::string(ChatHelp));
        } else if (word == "w" || word == "who") {
            ListOnline(connection);
        } else if (word == "r" || word == "run") {
            Run(connection, rest);
            return;
        } else if (word == "q" || word == "quit") {
            Quit(connection);
            return;
        } else if (!said.empty()) {
            Tell(connection, std::string(MenuText));
        }
    } else if (word == "/who") {
        ListOnline(connection);
    } else if (word == "/run") {
        Run(connection, rest);
        return;
    } else if (word == "/menu") {
        connection.At = Stage::Menu;
        Running->Live.SetActivity(connection.Channel, MenuActivity);
        Tell(connection, std::string(MenuText));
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
    ShowPrompt(connection, "Handle (up to 15 bytes in Shift_JIS: 15 letters, 7 kanji): ");
}


}  // namespace

void Connected(Connection& connection, Charset charset)
{
    connection.Out += ProbeCleanup();
    connection.Editor.SetCharset(charset);
    connection.At = Stage::Charset;
    Event("connect " + connection.Peer + " on CH:" + std::to_string(connection.Channel) + ": terminal " +
          connection.TerminalType + ", window " +
          (connection.Width == 0 ? std::string("unknown")
                                 : std::to_string(connection.Width) + "x" + std::to_string(connection.Height)) +
          ", " + std::string(CharsetName(charset)));
    Tell(connection, "Quobrell host simulator: a board of " + std::to_string(Running->Hosts.size()) + " plug-in" +
                        (Running->Hosts.size() == 1 ? "" : "s") + "\n");
    Tell(connection, "Charset: " + std::string(CharsetName(charset)) + ". Sample: 日本語のテキスト\n");
    ShowPrompt(connection, "Enter if the sample reads right, or s for Shift_JIS, u for UTF-8: ");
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
            Tell(connection, "Charset: " + std::string(CharsetName(chosen)) + ". Sample: 日本語のテキスト\n");
            Event("CH:" + std::to_string(connection.Channel) + " chose " + std::string(CharsetName(chosen)));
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
            Tell(connection, "(" + id.Problem() + ")\n");
            AskHandle(connection);
            return;
        }
        connection.At = Stage::Menu;
        Event(Who(connection.Channel) + " logged in (id " + id.Value() + ")");
        Tell(connection, "Welcome, " + Who(connection.Channel) + " (id " + id.Value() + ").\n" + std::string(MenuText));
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
            Tell(connection, "(not sent: it " + reply.Problem() + "; try again)\n");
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
