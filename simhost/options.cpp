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
// Far more export calls than a whole run of the checks makes.
constexpr std::uint32_t LargestBudget = 100000;

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
Result<std::uint32_t> BoundedNumber(std::string_view option, std::string_view text, std::uint32_t most,
                                    Text unit)
{
    std::uint32_t number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc() || stop != end || number > most) {
        return Result<std::uint32_t>::Failure(
            Say(unit, {option, "\"" + std::string(text) + "\"", "0.." + std::to_string(most)}));
    }
    return number;
}

using Problem = std::optional<std::string>;
using Value = std::optional<std::string>;

constexpr std::uint16_t DefaultPort = 2323;
constexpr std::uint32_t LastPort = 65535;

Problem SetServe(Options& options, const Value& value)
{
    std::uint32_t port = DefaultPort;
    if (value.has_value()) {
        const char* end = value->data() + value->size();
        const auto [stop, error] = std::from_chars(value->data(), end, port);
        if (error != std::errc() || stop != end || port > LastPort) {
            return Say(Text::NotAPort, {QuotedText(*value), "0.." + std::to_string(LastPort)});
        }
    }
    options.Serve = static_cast<std::uint16_t>(port);
    return std::nullopt;
}

// Seconds the server waits for a person: at least one, at most a day.
Problem SetWait(std::optional<std::uint32_t>& seconds, std::string_view name, const Value& value)
{
    std::uint32_t given = 0;
    const std::string text = value.value_or("");
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, given);
    if (error != std::errc() || stop != end || given < 1 || given > LongestTimeout) {
        return Say(Text::NotSeconds, {name, QuotedText(text), "1.." + std::to_string(LongestTimeout)});
    }
    seconds = given;
    return std::nullopt;
}

Problem SetDll(Options& options, const Value& value)
{
    options.DllPaths.push_back(value.value_or(""));
    if (!options.DllPath.has_value()) {
        options.DllPath = value;
    }
    return std::nullopt;
}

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
    const Result<std::uint32_t> seconds = BoundedNumber("--timeout", value.value_or(""), LongestTimeout, Text::NotSeconds);
    if (!seconds.Ok()) {
        return seconds.Problem();
    }
    options.Checker.TimeoutSeconds = seconds.Value();
    return std::nullopt;
}

Problem SetSeed(Options& options, const Value& value)
{
    const std::string text = value.value_or("");
    std::uint32_t seed = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seed);
    if (text.empty() || error != std::errc() || stop != end) {
        return Say(Text::NotASeed, {"\"" + text + "\"", "0..4294967295"});
    }
    options.Checker.Seed = seed;
    return std::nullopt;
}

Problem SetBudget(Options& options, const Value& value)
{
    const Result<std::uint32_t> calls = BoundedNumber("--budget", value.value_or(""), LargestBudget, Text::NotCalls);
    if (!calls.Ok()) {
        return calls.Problem();
    }
    options.Checker.Budget = calls.Value();
    return std::nullopt;
}

Problem SetJobs(Options& options, const Value& value)
{
    const Result<std::uint32_t> jobs = BoundedNumber("--jobs", value.value_or(""), check::MostJobs, Text::NotProcesses);
    if (!jobs.Ok() || jobs.Value() == 0) {
        return Say(Text::NotProcesses,
                   {"--jobs", "\"" + value.value_or("") + "\"", "1.." + std::to_string(check::MostJobs)});
    }
    options.Checker.Jobs = jobs.Value();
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
    {"--dll", &SetDll},
    {"--check", [](Options& o, const Value&) { o.Check = true; return Problem(); }},
    {"--list", [](Options& o, const Value&) { o.List = true; return Problem(); }},
    {"--only", [](Options& o, const Value& v) { o.Checker.Only.push_back(v.value_or("")); return Problem(); }},
    {"--skip", [](Options& o, const Value& v) { o.Checker.Skip.push_back(v.value_or("")); return Problem(); }},
    {"--quiet", [](Options& o, const Value&) { o.Checker.Quiet = true; return Problem(); }},
    {"--json", [](Options& o, const Value& v) { o.Checker.JsonFile = v; return Problem(); }},
    {"--junit", [](Options& o, const Value& v) { o.Checker.JunitFile = v; return Problem(); }},
    {"--timeout", &SetTimeout},
    {"--budget", &SetBudget},
    {"--jobs", &SetJobs},
    {"--lang", &SetLanguageOption},
    {"--strict", [](Options& o, const Value&) { o.Checker.Strict = true; return Problem(); }},
    {"--reply", [](Options& o, const Value& v) { o.Checker.Replies.push_back(v.value_or("")); return Problem(); }},
    {"--replies", [](Options& o, const Value& v) { o.Checker.RepliesFile = v; return Problem(); }},
    {"--seed", &SetSeed},
    {"--check-one", [](Options& o, const Value& v) { o.CheckOne = v; return Problem(); }},
    {"--report", [](Options& o, const Value& v) { o.Report = v; return Problem(); }},
    {"--version", [](Options& o, const Value&) { o.Version = true; return Problem(); }},
    {"-h", [](Options& o, const Value&) { o.Help = true; return Problem(); }},
    {"--serve", &SetServe},
    {"--listen", [](Options& o, const Value& v) { o.Listen = v; return Problem(); }},
    {"--charset", [](Options& o, const Value& v) { o.Charset = v; return Problem(); }},
    {"--input-timeout", [](Options& o, const Value& v) { return SetWait(o.InputTimeout, "--input-timeout", v); }},
    {"--idle", [](Options& o, const Value& v) { return SetWait(o.Idle, "--idle", v); }},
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

// simhost/help.txt and help-ja.txt, made source files by the configure.
extern const std::string_view HelpTemplate;
extern const std::string_view HelpTemplateJapanese;

std::string HelpText(std::string_view program)
{
    std::string text(CurrentLanguage() == Language::Japanese ? HelpTemplateJapanese : HelpTemplate);
    constexpr std::string_view name = "@PROGRAM@";
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + program.size())) {
        text.replace(at, name.size(), program);
    }
    return text;
}

}  // namespace simhost
