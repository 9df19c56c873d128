// The telnet side of a connection, as real clients speak it: the options
// the board asks for and agrees to, the Enter and backspace forms they
// send, subnegotiations however the bytes are split. Plain C++; every
// buffer is bounded, whatever the peer sends.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace simhost::serve {

// What the bytes from the client mean, in order.
class TelnetSink {
public:
    TelnetSink() = default;
    virtual ~TelnetSink() = default;
    TelnetSink(const TelnetSink&) = delete;
    TelnetSink& operator=(const TelnetSink&) = delete;
    TelnetSink(TelnetSink&&) = delete;
    TelnetSink& operator=(TelnetSink&&) = delete;

    virtual void Data(unsigned char byte) = 0;
    virtual void Enter() = 0;
    virtual void Erase() = 0;
    virtual void TerminalType(std::string_view name) = 0;
    virtual void WindowSize(unsigned width, unsigned height) = 0;
};

namespace telnet {
inline constexpr unsigned char Iac = 255;
inline constexpr unsigned char Dont = 254;
inline constexpr unsigned char Do = 253;
inline constexpr unsigned char Wont = 252;
inline constexpr unsigned char Will = 251;
inline constexpr unsigned char Sb = 250;
inline constexpr unsigned char EraseCharacter = 247;
inline constexpr unsigned char Se = 240;
inline constexpr unsigned char Binary = 0;
inline constexpr unsigned char Echo = 1;
inline constexpr unsigned char SuppressGoAhead = 3;
inline constexpr unsigned char TerminalType = 24;
inline constexpr unsigned char WindowSize = 31;
inline constexpr unsigned char Is = 0;
inline constexpr unsigned char Send = 1;
}  // namespace telnet

class TelnetParser {
public:
    // The longest subnegotiation kept; a longer one is dropped whole.
    static constexpr std::size_t SubnegotiationLimit = 64;
    // The longest terminal type kept.
    static constexpr std::size_t TerminalTypeLimit = 40;

    TelnetParser();

    // What the board sends first: it will echo, suppress go-ahead and go
    // binary both ways, and asks for the terminal type and window size.
    [[nodiscard]] std::string Opening();

    // Reads bytes from the client; answers to its negotiations are added
    // to `reply`, only where a state changes.
    void Feed(std::string_view bytes, TelnetSink& sink, std::string& reply);

    // Whether the option is agreed on the board's side (local) or the
    // client's.
    [[nodiscard]] bool Local(unsigned char option) const;
    [[nodiscard]] bool Remote(unsigned char option) const;
    // Whether the board's request for the client's option awaits its answer.
    [[nodiscard]] bool Asking(unsigned char option) const;
    // Whether the board echoes what is typed: asked, and not refused.
    [[nodiscard]] bool Echoing() const;

private:
    enum class Q : std::uint8_t { No, Yes, WantYes, WantNo };
    enum class State : std::uint8_t { Data, Iac, Verb, SbOption, Sb, SbIac };

    void Negotiate(unsigned char verb, unsigned char option, std::string& reply);
    void Subnegotiation(unsigned char byte, TelnetSink& sink, std::string& reply);
    void EndSubnegotiation(TelnetSink& sink, std::string& reply);
    void Byte(unsigned char byte, TelnetSink& sink);

    static constexpr std::size_t OptionCount = 256;
    std::array<Q, OptionCount> local_{};
    std::array<Q, OptionCount> remote_{};
    State state_ = State::Data;
    unsigned char verb_ = 0;
    unsigned char sbOption_ = 0;
    std::array<unsigned char, SubnegotiationLimit> sb_{};
    std::size_t sbLength_ = 0;
    bool sbOverflow_ = false;
    bool afterCr_ = false;
};

}  // namespace simhost::serve
