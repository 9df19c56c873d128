// The simulator's options as one table (simhost/options.tsv, carried by the
// program) and a command line read by it: names, the modes that take each,
// whether it takes a value and whether it may repeat. What a value means is
// options.cpp's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace simhost {

enum class ValueKind { None, Required, Optional };

struct OptionRow {
    std::vector<std::string> Names;
    std::vector<std::string> Modes;  // the modes that take it
    std::string Selects;             // the mode giving it chooses; empty for none
    ValueKind Value = ValueKind::None;
    std::vector<std::string> RepeatsIn;  // the modes in which it may be given again
    std::string Placeholder;  // empty for none
    std::string Help;         // empty: not shown
};

using OptionTable = std::vector<OptionRow>;

// The rows of a table in the file's format, or the line that is not one.
[[nodiscard]] Result<OptionTable> ReadOptionTable(std::string_view text);

// simhost/options.tsv, read once.
[[nodiscard]] const OptionTable& SimulatorOptions();

// The mode a command line runs in when no option chooses one.
inline constexpr std::string_view DefaultMode = "run";

struct GivenOption {
    const OptionRow* Row;
    std::string Name;                  // as given
    std::optional<std::string> Value;  // none for a flag, or an optional value left out
};

struct CommandLine {
    std::string Mode;
    std::vector<GivenOption> Given;  // in the order given
};

// The arguments read by `table`: each option known, given a value when it
// takes one, taken by the mode the line chooses and given twice only where
// that mode lets it repeat.
[[nodiscard]] Result<CommandLine> ReadCommandLine(const OptionTable& table, const std::vector<std::string>& arguments);

// The value of the first `name` on a command line, read as ReadCommandLine
// reads values, but going on past what it would refuse: for what must be
// known before the line is judged (the language its refusal is said in).
[[nodiscard]] std::optional<std::string> FirstValueOf(const OptionTable& table, const std::vector<std::string>& arguments,
                                                      std::string_view name);

}  // namespace simhost
