// What a check's own process tells the checker, defined once: each message
// one line, its word from the table below, its text escaped so that no byte
// of it can end the line or start another, and a mark made for the run, so
// that a line the plug-in writes is never taken for one of the checker's.
// One writer (the check's process, child_runtime.h) and one reader (the
// checker) use these two functions only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace simhost::check {

enum class Message {
    Doing,       // the export or load step now running
    Convention,  // "<check> <reason>": a calling-convention rule broken
    Box,         // a message box caught: its text and caption
    Entry,       // "<number>": an entry the host does not provide was called
    Crash,       // "<code> <address> [<module>+<offset>] [<what was overrun>]"
    Result,      // "<PASS|FAIL|WARN|NOTRUN> [<reason>]": the check's own verdict (SentWord, outcome.h)
    Alive,       // still working: the host was called
    Breach,      // "<check> <reason>": a rule of the host's entries broken, said again with its count at the end
    Aligned,     // "<0|4|8|12>": ESP mod 16 at the entry of the export call that crashed, after its Crash
    Hazard,      // after a Crash: it broke no rule, only met a hazard (a read past a record)
    Cover,       // what the stepped calls reached: "code", "export", "reached" or "none" and its fields
    Count
};

inline constexpr std::array<std::string_view, static_cast<std::size_t>(Message::Count)> MessageWords{
    "DOING", "CONV", "BOX", "ENTRY", "CRASH", "RESULT", "ALIVE", "BREACH", "ALIGNED", "HAZARD", "COVER"};

// The mark for one run of a check's process, from a seed only the checker
// knows: sixteen hex digits.
[[nodiscard]] std::string MakeMark(std::uint64_t seed);
// The exit status that process ends with when its runtime ends it, made
// from the mark; no plug-in's ExitProcess hits it by chance.
[[nodiscard]] std::uint32_t AgreedExitStatus(std::string_view mark);

// The longest line a message takes; a longer text is cut, ending in "...".
inline constexpr std::size_t MessageRoom = 2048;

// The line for a message, its end included, written into `line` (of at
// least MessageRoom bytes); its length. Uses no heap: the crash filter
// writes with it.
[[nodiscard]] std::size_t EncodeMessage(std::string_view mark, Message kind, std::string_view text,
                                        std::span<char> line);

struct Decoded {
    Message Kind = Message::Count;
    std::string Text;  // unescaped
};

// A line without its end: the message, or nothing when it is not one
// written with this mark.
[[nodiscard]] std::optional<Decoded> DecodeMessage(std::string_view mark, std::string_view line);

// The text's first word and the rest, for the messages made of fields.
[[nodiscard]] std::pair<std::string_view, std::string_view> FirstWord(std::string_view text);

}  // namespace simhost::check
