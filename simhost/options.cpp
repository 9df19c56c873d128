#include "options.h"

#include <array>
#include <charconv>
#include <utility>

#include "board.h"
#include "cp932.h"

namespace simhost {

namespace {

Result<std::int32_t> ChannelValue(std::string_view text)
{
    std::int32_t channel = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, channel);
    if (error != std::errc() || stop != end || channel < Board::FirstChannel || channel > Board::LastChannel) {
        return Result<std::int32_t>::Failure("--channel " + QuotedText(text) + " is not a channel number " +
                                             std::to_string(Board::FirstChannel) + ".." +
                                             std::to_string(Board::LastChannel));
    }
    return channel;
}

// The longest a check's export call may be allowed: a day.
constexpr std::uint32_t LongestTimeout = 86400;

Result<std::uint32_t> TimeoutValue(std::string_view text, std::string_view name = "--timeout",
                                   std::uint32_t least = 0)
{
    std::uint32_t seconds = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seconds);
    if (error != std::errc() || stop != end || seconds > LongestTimeout || seconds < least) {
        return Result<std::uint32_t>::Failure(std::string(name) + " " + QuotedText(text) +
                                              " is not a number of seconds " + std::to_string(least) + ".." +
                                              std::to_string(LongestTimeout));
    }
    return seconds;
}

constexpr std::uint16_t DefaultPort = 2323;
constexpr std::uint32_t LastPort = 65535;

Result<std::uint16_t> PortValue(std::string_view text)
{
    std::uint32_t port = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, port);
    if (error != std::errc() || stop != end || port > LastPort) {
        return Result<std::uint16_t>::Failure("--serve " + QuotedText(text) + " is not a port 0.." +
                                              std::to_string(LastPort));
    }
    return static_cast<std::uint16_t>(port);
}

bool IsNumber(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Where the value of a text option goes; null for any other name.
std::optional<std::string>* TextOption(Options& options, std::string_view name)
{
    if (name == "--message") {
        return &options.Message;
    }
    if (name == "--board") {
        return &options.BoardFile;
    }
    if (name == "--dll") {
        return &options.DllPath;
    }
    if (name == "--check-one") {
        return &options.CheckOne;
    }
    if (name == "--report") {
        return &options.Report;
    }
    if (name == "--json") {
        return &options.JsonFile;
    }
    if (name == "--junit") {
        return &options.JunitFile;
    }
    if (name == "--listen") {
        return &options.Listen;
    }
    if (name == "--charset") {
        return &options.Charset;
    }
    return nullptr;
}

// Where the values of an option that may be repeated go; null for any
// other name.
std::vector<std::string>* RepeatedOption(Options& options, std::string_view name)
{
    if (name == "--only") {
        return &options.Only;
    }
    if (name == "--skip") {
        return &options.Skip;
    }
    return nullptr;
}

// Where a flag of that name goes; null for any other name.
bool* FlagOption(Options& options, std::string_view name)
{
    if (name == "--help" || name == "-h") {
        return &options.Help;
    }
    if (name == "--trace") {
        return &options.Trace;
    }
    if (name == "--check") {
        return &options.Check;
    }
    if (name == "--list") {
        return &options.List;
    }
    if (name == "--quiet") {
        return &options.Quiet;
    }
    if (name == "--strict") {
        return &options.Strict;
    }
    return nullptr;
}

// An option of the checker's given without --check: its name.
std::optional<std::string> CheckOptionWithoutCheck(const Options& options)
{
    if (options.Check) {
        return std::nullopt;
    }
    const std::array<std::pair<bool, const char*>, 8> given{{{options.Timeout.has_value(), "--timeout"},
                                                              {options.Strict, "--strict"},
                                                              {options.List, "--list"},
                                                              {options.Quiet, "--quiet"},
                                                              {!options.Only.empty(), "--only"},
                                                              {!options.Skip.empty(), "--skip"},
                                                              {options.JsonFile.has_value(), "--json"},
                                                              {options.JunitFile.has_value(), "--junit"}}};
    for (const auto& [isGiven, name] : given) {
        if (isGiven) {
            return std::string(name);
        }
    }
    return std::nullopt;
}

// The checker runs no command: no options for one.
bool MixesCheckWithARun(const Options& options)
{
    const bool checking = options.Check || options.CheckOne.has_value();
    return checking && (options.Trace || options.Channel || options.Message || options.BoardFile || options.Serve);
}

// An option of the server's given without --serve, or one of a single
// run given with it: its name.
std::optional<std::string> ServeMisplaced(const Options& options)
{
    if (options.Serve.has_value()) {
        if (options.Channel.has_value() || options.Message.has_value()) {
            return std::string("--serve takes no --channel or --message: each user runs the command");
        }
        return std::nullopt;
    }
    const std::array<std::pair<bool, const char*>, 5> given{{{options.DllPaths.size() > 1, "a second --dll"},
                                                              {options.Listen.has_value(), "--listen"},
                                                              {options.Charset.has_value(), "--charset"},
                                                              {options.InputTimeout.has_value(), "--input-timeout"},
                                                              {options.Idle.has_value(), "--idle"}}};
    for (const auto& [isGiven, name] : given) {
        if (isGiven) {
            return std::string(name) + " goes with --serve";
        }
    }
    return std::nullopt;
}

// An option given without the one it goes with.
std::optional<std::string> Misplaced(const Options& options)
{
    if (MixesCheckWithARun(options)) {
        return "--check takes no option of a run";
    }
    if (const std::optional<std::string> alone = CheckOptionWithoutCheck(options)) {
        return *alone + " goes with --check";
    }
    if (options.Report.has_value() && !options.CheckOne.has_value()) {
        return "--report goes with --check-one";
    }
    return ServeMisplaced(options);
}

// Gives a value to the option of that name; the problem when it cannot.
std::optional<std::string> SetValue(Options& options, std::string_view name, std::string value)
{
    if (std::vector<std::string>* values = RepeatedOption(options, name)) {
        values->push_back(std::move(value));
        return std::nullopt;
    }
    if (name == "--dll") {
        // A second one is for --serve, known only once every option is read.
        options.DllPaths.push_back(value);
        if (!options.DllPath.has_value()) {
            options.DllPath = std::move(value);
        }
        return std::nullopt;
    }
    if (name == "--input-timeout" || name == "--idle") {
        std::optional<std::uint32_t>& seconds = name == "--idle" ? options.Idle : options.InputTimeout;
        if (seconds.has_value()) {
            return std::string(name) + " is given twice";
        }
        const Result<std::uint32_t> given = TimeoutValue(value, name, 1);
        if (!given.Ok()) {
            return given.Problem();
        }
        seconds = given.Value();
        return std::nullopt;
    }
    std::optional<std::string>* text = TextOption(options, name);
    const bool repeated = text != nullptr         ? text->has_value()
                          : name == "--timeout" ? options.Timeout.has_value()
                                                : options.Channel.has_value();
    if (repeated) {
        return std::string(name) + " is given twice";
    }
    if (text != nullptr) {
        *text = std::move(value);
        return std::nullopt;
    }
    if (name == "--timeout") {
        const Result<std::uint32_t> seconds = TimeoutValue(value);
        if (!seconds.Ok()) {
            return seconds.Problem();
        }
        options.Timeout = seconds.Value();
        return std::nullopt;
    }
    const Result<std::int32_t> channel = ChannelValue(value);
    if (!channel.Ok()) {
        return channel.Problem();
    }
    options.Channel = channel.Value();
    return std::nullopt;
}

}  // namespace

Result<Options> ParseOptions(const std::vector<std::string>& arguments)
{
    Options options;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        const std::size_t equals = argument.find('=');
        const bool inline_value = equals != std::string_view::npos;
        const std::string name(argument.substr(0, equals));
        if (name == "--serve") {
            if (options.Serve.has_value()) {
                return Result<Options>::Failure("--serve is given twice");
            }
            // The port is optional: a number after it is one.
            const bool next = !inline_value && at + 1 < arguments.size() && IsNumber(arguments[at + 1]);
            const Result<std::uint16_t> port = inline_value ? PortValue(argument.substr(equals + 1))
                                               : next       ? PortValue(arguments[++at])
                                                            : Result<std::uint16_t>(DefaultPort);
            if (!port.Ok()) {
                return Result<Options>::Failure(port.Problem());
            }
            options.Serve = port.Value();
            continue;
        }
        if (bool* flag = FlagOption(options, name)) {
            if (inline_value) {
                return Result<Options>::Failure(name + " takes no value");
            }
            *flag = true;
            continue;
        }
        if (TextOption(options, name) == nullptr && RepeatedOption(options, name) == nullptr && name != "--channel" &&
            name != "--timeout" && name != "--input-timeout" && name != "--idle") {
            return Result<Options>::Failure(argument.substr(0, 1) == "-"
                                                ? "unknown option " + name
                                                : "unexpected argument " + QuotedText(argument));
        }
        if (!inline_value && at + 1 == arguments.size()) {
            return Result<Options>::Failure(name + " needs a value");
        }
        std::string value = inline_value ? std::string(argument.substr(equals + 1)) : arguments[++at];
        if (const std::optional<std::string> problem = SetValue(options, name, std::move(value))) {
            return Result<Options>::Failure(*problem);
        }
    }
    if (const std::optional<std::string> problem = Misplaced(options)) {
        return Result<Options>::Failure(*problem);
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
