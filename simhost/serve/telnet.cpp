#include "telnet.h"

namespace simhost::serve {

namespace {

using namespace telnet;

constexpr unsigned char Cr = '\r';
constexpr unsigned char Lf = '\n';
constexpr unsigned char Nul = 0;
constexpr unsigned char Backspace = 8;
constexpr unsigned char Delete = 127;

// The options the board agrees to on each side; any other is refused.
bool LocalSupported(unsigned char option)
{
    return option == Echo || option == SuppressGoAhead || option == Binary;
}

bool RemoteSupported(unsigned char option)
{
    return option == SuppressGoAhead || option == Binary || option == telnet::TerminalType ||
           option == telnet::WindowSize;
}

void Command(std::string& reply, unsigned char verb, unsigned char option)
{
    reply += static_cast<char>(Iac);
    reply += static_cast<char>(verb);
    reply += static_cast<char>(option);
}

void AskTerminalType(std::string& reply)
{
    reply += std::string{static_cast<char>(Iac), static_cast<char>(Sb), static_cast<char>(telnet::TerminalType),
                         static_cast<char>(Send), static_cast<char>(Iac), static_cast<char>(Se)};
}

}  // namespace

TelnetParser::TelnetParser() = default;

std::string TelnetParser::Opening()
{
    std::string out;
    for (const unsigned char option : {Echo, SuppressGoAhead, Binary}) {
        local_.at(option) = Q::WantYes;
        Command(out, Will, option);
    }
    for (const unsigned char option : {SuppressGoAhead, Binary, telnet::TerminalType, telnet::WindowSize}) {
        remote_.at(option) = Q::WantYes;
        Command(out, Do, option);
    }
    return out;
}

bool TelnetParser::Local(unsigned char option) const
{
    return local_.at(option) == Q::Yes;
}

bool TelnetParser::Asking(unsigned char option) const
{
    return remote_.at(option) == Q::WantYes;
}

bool TelnetParser::Echoing() const
{
    return local_.at(Echo) == Q::Yes || local_.at(Echo) == Q::WantYes;
}

bool TelnetParser::Remote(unsigned char option) const
{
    return remote_.at(option) == Q::Yes;
}

// The "Q method" of RFC 1143: a request for a state already held, or the
// answer to the board's own request, is never answered again.
void TelnetParser::Negotiate(unsigned char verb, unsigned char option, std::string& reply)  // NOLINT(bugprone-easily-swappable-parameters): the wire's order
{
    const bool enable = verb == Will || verb == Do;
    const bool local = verb == Do || verb == Dont;
    Q& q = local ? local_.at(option) : remote_.at(option);
    const bool supported = local ? LocalSupported(option) : RemoteSupported(option);
    const unsigned char yes = local ? Will : Do;
    const unsigned char no = local ? Wont : Dont;
    const Q before = q;
    if (enable) {
        if (q == Q::No) {
            q = supported ? Q::Yes : Q::No;
            Command(reply, supported ? yes : no, option);
        } else if (q == Q::WantYes || q == Q::WantNo) {
            q = q == Q::WantYes ? Q::Yes : Q::No;
        }
    } else {
        if (q == Q::Yes) {
            Command(reply, no, option);
        }
        q = Q::No;
    }
    if (!local && option == telnet::TerminalType && before != Q::Yes && q == Q::Yes) {
        AskTerminalType(reply);
    }
}

void TelnetParser::EndSubnegotiation(TelnetSink& sink, std::string& reply)
{
    (void)reply;
    if (sbOverflow_) {
        return;
    }
    constexpr std::size_t sizeBytes = 4;
    if (sbOption_ == telnet::TerminalType && sbLength_ >= 1 && sb_[0] == Is) {
        std::string name;
        for (std::size_t k = 1; k < sbLength_ && name.size() < TerminalTypeLimit; ++k) {
            const unsigned char c = sb_.at(k);
            name += c > ' ' && c < Delete ? static_cast<char>(c) : '?';
        }
        sink.TerminalType(name);
    } else if (sbOption_ == telnet::WindowSize && sbLength_ == sizeBytes) {
        constexpr unsigned shift = 8;
        sink.WindowSize((static_cast<unsigned>(sb_[0]) << shift) | sb_[1], (static_cast<unsigned>(sb_[2]) << shift) | sb_[3]);
    }
}

void TelnetParser::Byte(unsigned char byte, TelnetSink& sink)
{
    const bool afterCr = afterCr_;
    afterCr_ = false;
    switch (byte) {
    case Cr:
        afterCr_ = true;
        sink.Enter();
        return;
    case Lf:
    case Nul:
        if (!afterCr && byte == Lf) {
            sink.Enter();
        }
        return;
    case Backspace:
    case Delete: sink.Erase(); return;
    default: sink.Data(byte); return;
    }
}

void TelnetParser::Subnegotiation(unsigned char byte, TelnetSink& sink, std::string& reply)
{
    if (state_ == State::Sb && byte == Iac) {
        state_ = State::SbIac;
        return;
    }
    if (state_ == State::SbIac && byte != Iac) {
        // IAC SE ends it; IAC and anything else is broken: dropped.
        if (byte == Se) {
            EndSubnegotiation(sink, reply);
        }
        state_ = State::Data;
        return;
    }
    state_ = State::Sb;
    if (sbLength_ < sb_.size()) {
        sb_.at(sbLength_++) = byte;
    } else {
        sbOverflow_ = true;
    }
}

void TelnetParser::Feed(std::string_view bytes, TelnetSink& sink, std::string& reply)
{
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (state_) {
        case State::Data:
            if (byte == Iac) {
                state_ = State::Iac;
            } else {
                Byte(byte, sink);
            }
            break;
        case State::Iac:
            state_ = State::Data;
            if (byte == Iac) {
                Byte(byte, sink);
            } else if (byte == Will || byte == Wont || byte == Do || byte == Dont) {
                verb_ = byte;
                state_ = State::Verb;
            } else if (byte == Sb) {
                state_ = State::SbOption;
            } else if (byte == EraseCharacter) {
                sink.Erase();
            }
            break;
        case State::Verb:
            Negotiate(verb_, byte, reply);
            state_ = State::Data;
            break;
        case State::SbOption:
            sbOption_ = byte;
            sbLength_ = 0;
            sbOverflow_ = false;
            state_ = State::Sb;
            break;
        case State::Sb:
        case State::SbIac: Subnegotiation(byte, sink, reply); break;
        }
    }
}

}  // namespace simhost::serve
