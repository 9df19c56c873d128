#include "options.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "board.h"
#include "cp932.h"
#include "messages.h"
#include "option_table.h"

namespace simhost {

namespace {

Result<std::int32_t> ChannelValue(std::string_view text)
{
    std::int32_t channel = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, channel);
    if (error != std::errc() || stop != end || channel < Board::FirstChannel || channel > Board::LastChannel) {
        return Result<std::int32_t>::Failure(Say(Text::NotAChannel, {QuotedText(text), std::to_string(Board::FirstChannel) + ".." +
                                                                                   std::to_string(Board::LastChannel)}));
    }
    return channel;
}

// The longest a check's export call may be allowed: a day.
constexpr std::uint32_t LongestTimeout = 86400;

Result<std::uint32_t> TimeoutValue(std::string_view text)
{
    std::uint32_t seconds = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seconds);
    if (error != std::errc() || stop != end || seconds > LongestTimeout) {
        return Result<std::uint32_t>::Failure(Say(Text::NotSeconds, {text, std::to_string(LongestTimeout)}));
    }
    return seconds;
}

using Problem = std::optional<std::string>;
using Value = std::optional<std::string>;

Problem SetChannel(Options& options, const Value& value)
{
    const Result<std::int32_t> channel = ChannelValue(value.value_or(""));
    if (!channel.Ok()) {
        return channel.Problem();
    }
    options.Channel = channel.Value();
    return std::nullopt;
}

Problem SetTimeout(Options& options, const Value& value)
{
    const Result<std::uint32_t> seconds = TimeoutValue(value.value_or(""));
    if (!seconds.Ok()) {
        return seconds.Problem();
    }
    options.Checker.TimeoutSeconds = seconds.Value();
    return std::nullopt;
}

Problem SetLanguageOption(Options& options, const Value& value)
{
    const std::optional<Language> language = LanguageNamed(value.value_or(""));
    if (!language.has_value()) {
        return Say(Text::NotALanguage, {QuotedText(value.value_or(""))});
    }
    options.Lang = language;
    return std::nullopt;
}

// What each option of simhost/options.tsv does, by its first name there: a
// new option is its row and its line here. The table has checked the
// command line: a value is given when the row requires one, and an option
// that may not repeat comes once.
struct Use {
    std::string_view Name;
    Problem (*Apply)(Options&, const Value&);
};

constexpr Use Uses[] = {
    {"--channel", &SetChannel},
    {"--message", [](Options& o, const Value& v) { o.Message = v; return Problem(); }},
    {"--board", [](Options& o, const Value& v) { o.BoardFile = v; return Problem(); }},
    {"--trace", [](Options& o, const Value&) { o.Trace = true; return Problem(); }},
    {"--dll", [](Options& o, const Value& v) { o.DllPath = v; return Problem(); }},
    {"--check", [](Options& o, const Value&) { o.Check = true; return Problem(); }},
    {"--list", [](Options& o, const Value&) { o.List = true; return Problem(); }},
    {"--only", [](Options& o, const Value& v) { o.Checker.Only.push_back(v.value_or("")); return Problem(); }},
    {"--skip", [](Options& o, const Value& v) { o.Checker.Skip.push_back(v.value_or("")); return Problem(); }},
    {"--quiet", [](Options& o, const Value&) { o.Checker.Quiet = true; return Problem(); }},
    {"--json", [](Options& o, const Value& v) { o.Checker.JsonFile = v; return Problem(); }},
    {"--junit", [](Options& o, const Value& v) { o.Checker.JunitFile = v; return Problem(); }},
    {"--timeout", &SetTimeout},
    {"--lang", &SetLanguageOption},
    {"--strict", [](Options& o, const Value&) { o.Checker.Strict = true; return Problem(); }},
    {"--check-one", [](Options& o, const Value& v) { o.CheckOne = v; return Problem(); }},
    {"--report", [](Options& o, const Value& v) { o.Report = v; return Problem(); }},
    {"-h", [](Options& o, const Value&) { o.Help = true; return Problem(); }},
};

const Use* UseOf(const OptionRow& row)
{
    const Use* const use =
        std::find_if(std::begin(Uses), std::end(Uses), [&](const Use& u) { return u.Name == row.Names.front(); });
    return use == std::end(Uses) ? nullptr : use;
}

}  // namespace

std::vector<std::string> OptionsWithoutUse()
{
    std::vector<std::string> names;
    const OptionTable& table = SimulatorOptions();
    for (const OptionRow& row : table) {
        if (UseOf(row) == nullptr) {
            names.push_back(row.Names.front() + " has no use");
        }
    }
    for (const Use& use : Uses) {
        if (std::none_of(table.begin(), table.end(), [&](const OptionRow& r) { return r.Names.front() == use.Name; })) {
            names.push_back(std::string(use.Name) + " has no row");
        }
    }
    return names;
}

Result<Options> ParseOptions(const std::vector<std::string>& arguments)
{
    const Result<CommandLine> line = ReadCommandLine(SimulatorOptions(), arguments);
    if (!line.Ok()) {
        return Result<Options>::Failure(line.Problem());
    }
    Options options;
    for (const GivenOption& given : line.Value().Given) {
        const Use* use = UseOf(*given.Row);
        if (use == nullptr) {
            return Result<Options>::Failure(Say(Text::UnknownOption, {given.Name}));
        }
        if (const Problem problem = use->Apply(options, given.Value)) {
            return Result<Options>::Failure(*problem);
        }
    }
    return options;
}

// simhost/help.txt, made a source file by the configure.
extern const std::string_view HelpTemplate;

std::string HelpText(std::string_view program)
{
    std::string text(HelpTemplate);
    constexpr std::string_view name = "@PROGRAM@";
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + program.size())) {
        text.replace(at, name.size(), program);
    }
    return text;
}

}  // namespace simhost
