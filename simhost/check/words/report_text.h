// How the checker's lines show what they quote: a plug-in's text escaped
// and cut, a long list cut, and a line wrapped, so that every line of the
// report but the last fits a terminal of 100 columns. Plain C++.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace simhost::check {

// Every line of the report but the last fits this many columns.
inline constexpr std::size_t ReportColumns = 100;
// A quoted text of the plug-in takes at most this many.
inline constexpr std::size_t QuotedColumns = 60;

// The columns a UTF-8 text takes at a terminal: two for a full-width
// character, one for any other.
[[nodiscard]] std::size_t Columns(std::string_view utf8);

// A text of the plug-in (UTF-8; a byte that is no UTF-8 shows as \xNN) as
// the report shows it: control characters in caret form (ESC as ^[, C1 as
// ^U+0085), at most `columns` wide, a longer one cut and ended by "…" and
// its length in characters.
[[nodiscard]] std::string Escaped(std::string_view utf8, std::size_t columns = QuotedColumns);
// The same in double quotes: "text" or "tex…" (123 characters).
[[nodiscard]] std::string Quoted(std::string_view utf8, std::size_t columns = QuotedColumns);

// The items joined by `separator` within `columns`, the rest said as
// "… (N more)".
[[nodiscard]] std::string CutList(std::span<const std::string> items, std::string_view separator,
                                  std::size_t columns);

// The text in lines of at most `columns`, broken at blanks, the first line
// indented by `lead` blanks and each after it by `indent`; a word longer
// than a line is broken where it must be. Each line ends in "\n".
[[nodiscard]] std::string Wrapped(std::string_view utf8, std::size_t columns = ReportColumns, std::size_t indent = 5,
                                  std::size_t lead = 0);

}  // namespace simhost::check
