// The host's side of the plug-in's callback entries, over a board of users.
// The invoking user's screen, the telegrams that arrive and every call
// (with --trace) go to a terminal; what breaks the host's rules is kept as a
// fault that fails the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simhost/contract.h"
#include "board.h"
#include "host_rules.h"
#include "terminal.h"

namespace simhost {

struct Telegram {
    std::int32_t Channel = 0;
    std::string Sender;   // code page 932
    std::string Message;  // code page 932
};

// The record GetUserData hands back for a user (null: nobody there): each
// text within its field, the bytes past each count not zero.
[[nodiscard]] zelvane::TUserData UserRecord(const BoardUser* user);

class SimulatedHost {
public:
    // Only one host serves the entries at a time: the one last built.
    SimulatedHost(const Board& board, std::int32_t channel, Terminal& terminal, bool trace);
    ~SimulatedHost();
    SimulatedHost(const SimulatedHost&) = delete;
    SimulatedHost& operator=(const SimulatedHost&) = delete;
    SimulatedHost(SimulatedHost&&) = delete;
    SimulatedHost& operator=(SimulatedHost&&) = delete;

    // The reply to every prompt, in code page 932, instead of reading one.
    void AnswerWith(std::string cp932);

    // The record given to Create: every entry leads here, each with its own
    // context, bound to the invoking user's channel.
    [[nodiscard]] zelvane::THostInterface Record() const;
    [[nodiscard]] static std::uint32_t ContextFor(std::size_t entry, std::int32_t channel);

    // The summary counts only what happens in between.
    void BeginCommand();
    void EndCommand();

    // A line of the trace, shown only with --trace.
    void Trace(std::string_view utf8) const;

    void ShowTelegrams() const;
    [[nodiscard]] std::string Summary() const;
    [[nodiscard]] const std::vector<Telegram>& Telegrams() const { return telegrams_; }
    // What the plug-in did against the host's rules, in order.
    [[nodiscard]] const std::vector<std::string>& Faults() const { return faults_; }
    void Fault(std::string what);
    // Why InputLine left the command instead of returning: a reply refused
    // where nobody can type it again.
    [[nodiscard]] const std::optional<std::string>& Refused() const { return refused_; }

    // The entries, reached through the functions in the record.
    void SendLine(std::uint32_t context, const char* text);
    // Null when the reply is refused (see Refused); its entry then leaves
    // the command, returning nothing to the plug-in.
    const char* InputLine(std::uint32_t context, const char* prompt);
    std::uint8_t IsOnline(std::uint32_t context, std::int32_t channel);
    void GetUserData(zelvane::TUserData* result, std::uint32_t context, std::int32_t channel);
    void SendTelegram(std::uint32_t context, std::int32_t channel, const char* sender, const char* message);
    // An entry the host does not provide: its arguments are unknown, so the
    // stack cannot be trusted after it. Says which one and ends the run.
    [[noreturn]] void Unexpected(std::size_t entry, std::uint32_t context);

private:
    bool CheckContext(std::size_t entry, std::uint32_t context);
    void ShowOnScreen(std::string_view cp932, bool endLine);
    [[nodiscard]] std::string ReadReply();

    const Board& board_;
    std::int32_t channel_;
    Terminal& terminal_;
    bool trace_;
    std::optional<std::string> answer_;
    std::string reply_;  // what InputLine last returned, NUL-ended; the host owns it
    std::optional<std::string> refused_;
    bool inCommand_ = false;
    std::size_t channelsAsked_ = 0;
    std::size_t usersScanned_ = 0;
    std::vector<Telegram> telegrams_;
    std::vector<std::string> faults_;
};

}  // namespace simhost
