#include "option_table.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "cp932.h"
#include "messages.h"

// The options' file, made a source file by the configure.
namespace simhost {
extern const std::string_view OptionTableText;
}

namespace simhost {

namespace {

std::vector<std::string> Split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

std::string OrEmpty(const std::string& field)
{
    return field == "-" ? std::string() : field;
}

constexpr std::size_t Columns = 7;

Result<OptionRow> ReadRow(const std::vector<std::string>& fields)
{
    const std::array<std::pair<std::string_view, ValueKind>, 3> kinds{
        {{"none", ValueKind::None}, {"required", ValueKind::Required}, {"optional", ValueKind::Optional}}};
    const auto* const kind = std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == fields[3]; });
    if (kind == kinds.end()) {
        return Result<OptionRow>::Failure("the value \"" + fields[3] + "\" is not none, required or optional");
    }
    constexpr std::string_view repeatIn = "repeat:";
    if (fields[4] != "once" && fields[4] != "repeat" && fields[4].rfind(repeatIn, 0) != 0) {
        return Result<OptionRow>::Failure("the repeat \"" + fields[4] + "\" is not once, repeat or repeat:MODES");
    }
    OptionRow row;
    row.Names = Split(fields[0], ',');
    row.Modes = Split(fields[1], ',');
    row.Selects = OrEmpty(fields[2]);
    row.Value = kind->second;
    if (fields[4] == "repeat") {
        row.RepeatsIn = row.Modes;
    } else if (fields[4] != "once") {
        row.RepeatsIn = Split(std::string_view(fields[4]).substr(repeatIn.size()), ',');
    }
    row.Placeholder = OrEmpty(fields[5]);
    row.Help = OrEmpty(fields[6]);
    if (std::any_of(row.Names.begin(), row.Names.end(), [](const std::string& n) { return n.size() < 2 || n[0] != '-'; })) {
        return Result<OptionRow>::Failure("a name does not start with -");
    }
    if ((row.Value == ValueKind::None) != row.Placeholder.empty()) {
        return Result<OptionRow>::Failure("an option has a placeholder if and only if it takes a value");
    }
    if (!row.Selects.empty() && std::find(row.Modes.begin(), row.Modes.end(), row.Selects) == row.Modes.end()) {
        return Result<OptionRow>::Failure("the mode it selects is not among its modes");
    }
    if (std::any_of(row.RepeatsIn.begin(), row.RepeatsIn.end(), [&](const std::string& mode) {
            return std::find(row.Modes.begin(), row.Modes.end(), mode) == row.Modes.end();
        })) {
        return Result<OptionRow>::Failure("a mode it repeats in is not among its modes");
    }
    return row;
}

const OptionRow* Find(const OptionTable& table, std::string_view name)
{
    for (const OptionRow& row : table) {
        if (std::find(row.Names.begin(), row.Names.end(), name) != row.Names.end()) {
            return &row;
        }
    }
    return nullptr;
}

bool Takes(const OptionRow& row, std::string_view mode)
{
    return std::find(row.Modes.begin(), row.Modes.end(), mode) != row.Modes.end();
}

// The option that chooses `mode`; the mode's name if none does.
std::string Selector(const OptionTable& table, std::string_view mode)
{
    const auto row = std::find_if(table.begin(), table.end(), [&](const OptionRow& r) { return r.Selects == mode; });
    return row == table.end() ? std::string(mode) : row->Names.front();
}

// An option given again in a mode that does not let it repeat: why.
std::optional<std::string> Repeated(const CommandLine& line)
{
    for (auto given = line.Given.begin(); given != line.Given.end(); ++given) {
        const bool again =
            std::any_of(line.Given.begin(), given, [&](const GivenOption& before) { return before.Row == given->Row; });
        const std::vector<std::string>& modes = given->Row->RepeatsIn;
        if (again && std::find(modes.begin(), modes.end(), line.Mode) == modes.end()) {
            return Say(Text::GivenTwice, {given->Name});
        }
    }
    return std::nullopt;
}

// An option given in a mode that does not take it: why.
std::optional<std::string> Misplaced(const OptionTable& table, const CommandLine& line)
{
    for (const GivenOption& given : line.Given) {
        if (Takes(*given.Row, line.Mode)) {
            continue;
        }
        if (line.Mode != DefaultMode && Takes(*given.Row, DefaultMode)) {
            return Say(Text::TakesNoRunOption, {Selector(table, line.Mode), DefaultMode});
        }
        return Say(Text::GoesWith, {given.Name, Selector(table, given.Row->Modes.front())});
    }
    return std::nullopt;
}

}  // namespace

Result<OptionTable> ReadOptionTable(std::string_view text)
{
    OptionTable table;
    std::size_t number = 0;
    for (const std::string& line : Split(text, '\n')) {
        ++number;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::vector<std::string> fields = Split(line, '\t');
        Result<OptionRow> row = fields.size() == Columns
                                    ? ReadRow(fields)
                                    : Result<OptionRow>::Failure("not " + std::to_string(Columns) + " tab-separated columns");
        if (!row.Ok()) {
            return Result<OptionTable>::Failure("line " + std::to_string(number) + ": " + row.Problem());
        }
        const std::vector<std::string>& names = row.Value().Names;
        const auto twice =
            std::find_if(names.begin(), names.end(), [&](const std::string& n) { return Find(table, n) != nullptr; });
        if (twice != names.end()) {
            return Result<OptionTable>::Failure("line " + std::to_string(number) + ": " + *twice + " is in two rows");
        }
        table.push_back(std::move(row.Value()));
    }
    return table;
}

const OptionTable& SimulatorOptions()
{
    static const OptionTable table = [] {
        Result<OptionTable> read = ReadOptionTable(OptionTableText);
        if (!read.Ok()) {
            throw std::logic_error("simhost/options.tsv, " + read.Problem());
        }
        return std::move(read.Value());
    }();
    return table;
}

std::optional<std::string> FirstValueOf(const OptionTable& table, const std::vector<std::string>& arguments,
                                        std::string_view name)
{
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        const std::size_t equals = argument.find('=');
        const OptionRow* row = Find(table, argument.substr(0, equals));
        if (row == nullptr || row->Value == ValueKind::None) {
            continue;
        }
        std::optional<std::string> value;
        if (equals != std::string_view::npos) {
            value = std::string(argument.substr(equals + 1));
        } else if (at + 1 < arguments.size() &&
                   (row->Value == ValueKind::Required || arguments[at + 1].substr(0, 1) != "-")) {
            value = arguments[++at];
        }
        if (argument.substr(0, equals) == name && value.has_value()) {
            return value;
        }
    }
    return std::nullopt;
}

Result<CommandLine> ReadCommandLine(const OptionTable& table, const std::vector<std::string>& arguments)
{
    CommandLine line{std::string(DefaultMode), {}};
    const OptionRow* selector = nullptr;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        const std::size_t equals = argument.find('=');
        const bool inlineValue = equals != std::string_view::npos;
        GivenOption given{Find(table, argument.substr(0, equals)), std::string(argument.substr(0, equals)), {}};
        if (given.Row == nullptr) {
            return Result<CommandLine>::Failure(argument.substr(0, 1) == "-"
                                                    ? Say(Text::UnknownOption, {given.Name})
                                                    : Say(Text::UnexpectedArgument, {QuotedText(argument)}));
        }
        const ValueKind kind = given.Row->Value;
        if (kind == ValueKind::None && inlineValue) {
            return Result<CommandLine>::Failure(Say(Text::TakesNoValue, {given.Name}));
        }
        if (inlineValue) {
            given.Value = std::string(argument.substr(equals + 1));
        } else if (kind == ValueKind::Required) {
            if (at + 1 == arguments.size()) {
                return Result<CommandLine>::Failure(Say(Text::NeedsAValue, {given.Name}));
            }
            given.Value = arguments[++at];
        } else if (kind == ValueKind::Optional && at + 1 < arguments.size() &&
                   arguments[at + 1].substr(0, 1) != "-") {
            given.Value = arguments[++at];
        }
        if (!given.Row->Selects.empty()) {
            if (selector != nullptr && selector != given.Row) {
                return Result<CommandLine>::Failure(Say(Text::TwoModes, {selector->Names.front(), given.Name}));
            }
            selector = given.Row;
            line.Mode = given.Row->Selects;
        }
        line.Given.push_back(std::move(given));
    }
    if (const std::optional<std::string> problem = Repeated(line)) {
        return Result<CommandLine>::Failure(*problem);
    }
    if (const std::optional<std::string> problem = Misplaced(table, line)) {
        return Result<CommandLine>::Failure(*problem);
    }
    return line;
}

}  // namespace simhost
