#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simhost/option_table.h"
#include "simhost/options.h"

namespace simhost::testing {
namespace {

std::string Describe(const Options& options)
{
    const check::CheckSettings& checker = options.Checker;
    std::string out;
    const std::pair<const char*, bool> flags[] = {{"help", options.Help},     {"trace", options.Trace},
                                                  {"check", options.Check},   {"list", options.List},
                                                  {"quiet", checker.Quiet},   {"strict", checker.Strict}};
    for (const auto& [name, given] : flags) {
        if (given) {
            out += std::string(" ") + name;
        }
    }
    if (options.Channel.has_value()) {
        out += " channel=" + std::to_string(*options.Channel);
    }
    if (checker.Budget != check::CheckSettings().Budget) {
        out += " budget=" + std::to_string(checker.Budget);
    }
    if (checker.TimeoutSeconds != check::CheckSettings().TimeoutSeconds) {
        out += " timeout=" + std::to_string(checker.TimeoutSeconds);
    }
    for (const std::string& glob : checker.Only) {
        out += " only=[" + glob + "]";
    }
    for (const std::string& glob : checker.Skip) {
        out += " skip=[" + glob + "]";
    }
    const std::pair<const char*, const std::optional<std::string>*> texts[] = {
        {"message", &options.Message}, {"board", &options.BoardFile}, {"dll", &options.DllPath},
        {"check-one", &options.CheckOne}, {"report", &options.Report}, {"json", &checker.JsonFile},
        {"junit", &checker.JunitFile}};
    for (const auto& [name, value] : texts) {
        if (value->has_value()) {
            out += std::string(" ") + name + "=[" + **value + "]";
        }
    }
    if (options.Serve.has_value()) {
        out += " serve=" + std::to_string(*options.Serve) + " dlls=" + std::to_string(options.DllPaths.size());
    }
    const std::pair<const char*, const std::optional<std::string>*> serving[] = {{"listen", &options.Listen},
                                                                              {"charset", &options.Charset}};
    for (const auto& [name, value] : serving) {
        if (value->has_value()) {
            out += std::string(" ") + name + "=[" + **value + "]";
        }
    }
    for (const auto& [name, value] : {std::pair{"input-timeout", options.InputTimeout}, std::pair{"idle", options.Idle}}) {
        if (value.has_value()) {
            out += std::string(" ") + name + "=" + std::to_string(*value);
        }
    }
    return out;
}

struct Line {
    std::vector<std::string> Arguments;
    std::string Expected;  // the options, or the problem
};

TEST(SimhostOptions, ReadsEveryOptionInEitherForm)
{
    const Line cases[] = {
        {{}, ""},
        {{"--help"}, " help"},
        {{"--check"}, " check"},
        {{"--check", "--dll", "P.dll"}, " check dll=[P.dll]"},
        {{"--check-one", "host.reply_null", "--dll=P.dll"}, " dll=[P.dll] check-one=[host.reply_null]"},
        // The port is optional; a plug-in for each --dll.
        {{"--serve"}, " serve=2323 dlls=0"},
        {{"--serve", "0", "--dll", "a.dll", "--dll=b.dll", "--trace"}, " trace dll=[a.dll] serve=0 dlls=2"},
        {{"--serve=2424", "--listen", "0.0.0.0", "--charset=cp932", "--input-timeout", "5", "--idle=9"},
         " serve=2424 dlls=0 listen=[0.0.0.0] charset=[cp932] input-timeout=5 idle=9"},
        {{"--check-one", "a.b", "--report", "12:ab"}, " check-one=[a.b] report=[12:ab]"},
        {{"--check", "--timeout", "0"}, " check timeout=0"},
        {{"--strict", "--check"}, " check strict"},
        {{"--timeout=86400", "--check"}, " check timeout=86400"},
        {{"--check", "--budget", "0"}, " check budget=0"},
        {{"--budget=100000", "--check"}, " check budget=100000"},
        {{"-h", "--trace"}, " help trace"},
        // The checker's report: globs repeated in order, a skip's reason
        // after its first "=".
        {{"--check", "--list"}, " check list"},
        {{"--check", "--quiet", "--only", "conv.*", "--only=exports.Name"}, " check quiet only=[conv.*] only=[exports.Name]"},
        {{"--check", "--skip", "host.*=too slow, see #12", "--skip=oom.*=a=b", "--skip", "file.*"},
         " check skip=[host.*=too slow, see #12] skip=[oom.*=a=b] skip=[file.*]"},
        {{"--check", "--json", "out.json", "--junit=out.xml"}, " check json=[out.json] junit=[out.xml]"},
        {{"--channel", "0"}, " channel=0"},
        {{"--channel=100"}, " channel=100"},
        {{"--message", "こんにちは 世界"}, " message=[こんにちは 世界]"},
        {{"--message="}, " message=[]"},
        {{"--message", ""}, " message=[]"},
        {{"--message", "--trace"}, " message=[--trace]"},  // a value is taken as it is
        {{"--message=a=b"}, " message=[a=b]"},
        {{"--trace", "--board", "b.txt", "--dll=x/Q.dll", "--channel", "42"},
         " trace channel=42 board=[b.txt] dll=[x/Q.dll]"},
    };
    for (const Line& c : cases) {
        const Result<Options> options = ParseOptions(c.Arguments);
        ASSERT_TRUE(options.Ok()) << c.Expected << ": " << options.Problem();
        EXPECT_EQ(Describe(options.Value()), c.Expected);
    }
}

TEST(SimhostOptions, RefusesABadCommandLineSayingWhy)
{
    const Line cases[] = {
        {{"--chanel", "3"}, "unknown option --chanel"},
        {{"-x"}, "unknown option -x"},
        {{"-h=1"}, "-h takes no value"},
        {{"hello"}, "unexpected argument \"hello\""},
        {{"--message"}, "--message needs a value"},
        {{"--trace", "--channel"}, "--channel needs a value"},
        {{"--channel", "101"}, "--channel \"101\" is not a channel number 0..100"},
        {{"--channel", "-1"}, "--channel \"-1\" is not a channel number 0..100"},
        {{"--channel", "3x"}, "--channel \"3x\" is not a channel number 0..100"},
        {{"--channel="}, "--channel \"\" is not a channel number 0..100"},
        // What the user typed, quoted so that it neither runs on nor moves the cursor.
        {{"--channel", std::string(45, '9')},
         "--channel \"" + std::string(40, '9') + "\u2026\" (45 characters) is not a channel number 0..100"},
        {{"a\x1b[2J"}, "unexpected argument \"a^[[2J\""},
        {{"--channel", "1", "--channel", "2"}, "--channel is given twice"},
        {{"--board", "a", "--board=b"}, "--board is given twice"},
        {{"--trace=yes"}, "--trace takes no value"},
        {{"--check=1"}, "--check takes no value"},
        {{"--check", "--channel", "3"}, "--check takes no option of a run"},
        {{"--message", "hi", "--check"}, "--check takes no option of a run"},
        {{"--check", "--trace"}, "--check takes no option of a run"},
        {{"--list"}, "--list goes with --check"},
        {{"--dll", "P.dll", "--only", "conv.*"}, "--only goes with --check"},
        {{"--skip=x"}, "--skip goes with --check"},
        {{"--json", "a.json"}, "--json goes with --check"},
        {{"--check", "--json", "a", "--json", "b"}, "--json is given twice"},
        {{"--check", "--only"}, "--only needs a value"},
        {{"--check", "--quiet=1"}, "--quiet takes no value"},
        {{"--timeout", "5"}, "--timeout goes with --check"},
        {{"--strict"}, "--strict goes with --check"},
        {{"--check", "--strict=1"}, "--strict takes no value"},
        {{"--check", "--timeout", "86401"}, "--timeout \"86401\" is not a number of seconds 0..86400"},
        {{"--check", "--timeout=-1"}, "--timeout \"-1\" is not a number of seconds 0..86400"},
        {{"--check", "--timeout=1", "--timeout=2"}, "--timeout is given twice"},
        {{"--check", "--budget", "100001"}, "--budget \"100001\" is not a number of calls 0..100000"},
        {{"--budget", "5"}, "--budget goes with --check"},
        {{"--check", "--report", "1:a"}, "--report goes with --check-one"},
        {{"--check-one", "a.b", "--timeout", "5"}, "--timeout goes with --check"},
        {{"--check-one", "a.b", "--board", "b.txt"}, "--check-one takes no option of a run"},
        {{"--check", "--check-one", "a.b"}, "--check and --check-one choose two modes"},
        {{"--help", "-h", "--json", "-h"}, "--json goes with --check"},  // a value is never an option
        {{"--serve", "65536"}, "--serve \"65536\" is not a port 0..65535"},
        {{"--serve=x"}, "--serve \"x\" is not a port 0..65535"},
        {{"--serve", "--serve"}, "--serve is given twice"},
        {{"--dll", "a", "--dll", "b"}, "--dll is given twice"},
        {{"--listen", "0.0.0.0"}, "--listen goes with --serve"},
        {{"--serve", "--channel", "3"}, "--serve takes no option of a run"},
        {{"--serve", "--input-timeout", "0"}, "--input-timeout \"0\" is not a number of seconds 1..86400"},
        {{"--serve", "--check"}, "--serve and --check choose two modes"},
    };
    for (const Line& c : cases) {
        const Result<Options> options = ParseOptions(c.Arguments);
        ASSERT_FALSE(options.Ok()) << c.Expected << " parsed as" << Describe(options.Value());
        EXPECT_EQ(options.Problem(), c.Expected);
    }
}

TEST(SimhostOptions, EveryRowOfTheTableHasItsUse)
{
    EXPECT_EQ(OptionsWithoutUse(), std::vector<std::string>());
}

// A table of every kind, as a mode to come would have its rows: one that
// chooses a mode and takes an optional value, one that repeats in that mode
// only, one only that mode takes.
constexpr std::string_view ServerTable = "# a comment\n"
                                         "--dll\trun,serve\t-\trequired\trepeat:serve\tPATH\tthe plug-ins\n"
                                         "--trace\trun\t-\tnone\tonce\t-\tshow calls\n"
                                         "--serve\tserve\tserve\toptional\tonce\tPORT\tserve\n"
                                         "\n"
                                         "--idle\tserve\t-\trequired\tonce\tS\t-\n";

std::string Describe(const CommandLine& line)
{
    std::string out = line.Mode + ":";
    for (const GivenOption& given : line.Given) {
        out += " " + given.Name + (given.Value.has_value() ? "=[" + *given.Value + "]" : "");
    }
    return out;
}

TEST(SimhostOptionTable, ReadsEachKindOfOptionByItsRow)
{
    const Result<OptionTable> table = ReadOptionTable(ServerTable);
    ASSERT_TRUE(table.Ok()) << table.Problem();
    const Line cases[] = {
        {{}, "run:"},
        {{"--serve"}, "serve: --serve"},
        {{"--serve", "2323"}, "serve: --serve=[2323]"},
        {{"--serve=2323"}, "serve: --serve=[2323]"},
        {{"--serve="}, "serve: --serve=[]"},
        {{"--serve", "--idle", "5"}, "serve: --serve --idle=[5]"},
        {{"--idle=5", "--serve", "--dll", "a", "--dll", "b"}, "serve: --idle=[5] --serve --dll=[a] --dll=[b]"},
        {{"--trace", "--dll", "-x"}, "run: --trace --dll=[-x]"},
        {{"--serve", "x", "y"}, "unexpected argument \"y\""},
        {{"--serve", "--serve"}, "--serve is given twice"},
        {{"--trace", "--trace"}, "--trace is given twice"},
        {{"--dll", "a", "--dll", "b"}, "--dll is given twice"},  // it repeats only in serve
        {{"--idle", "5"}, "--idle goes with --serve"},
        {{"--serve", "--trace"}, "--serve takes no option of a run"},
        {{"--idle"}, "--idle needs a value"},
        {{"--trace=1"}, "--trace takes no value"},
    };
    for (const Line& c : cases) {
        const Result<CommandLine> line = ReadCommandLine(table.Value(), c.Arguments);
        EXPECT_EQ(line.Ok() ? Describe(line.Value()) : line.Problem(), c.Expected);
    }
}

TEST(SimhostOptionTable, FindsAnOptionsValueBeforeTheLineIsJudged)
{
    const Result<OptionTable> table = ReadOptionTable(ServerTable);
    ASSERT_TRUE(table.Ok()) << table.Problem();
    const std::pair<std::vector<std::string>, std::optional<std::string>> cases[] = {
        {{"--dll", "--idle", "--idle", "5"}, "5"},  // the first --idle is --dll's value
        {{"--idle=7", "--idle", "5"}, "7"},
        {{"--bogus", "x", "--idle", "5", "--serve", "--serve"}, "5"},  // past what the line would refuse
        {{"--serve", "--idle"}, std::nullopt},
        {{"--trace", "--dll", "x"}, std::nullopt},
    };
    for (const auto& [arguments, expected] : cases) {
        EXPECT_EQ(FirstValueOf(table.Value(), arguments, "--idle"), expected) << ::testing::PrintToString(arguments);
    }
}

TEST(SimhostOptionTable, RefusesARowThatIsNotOne)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"--a\trun\t-\tnone\tonce\t-\n", "line 1: not 7 tab-separated columns"},
        {"--a\trun\t-\tsome\tonce\t-\tx\n", "line 1: the value \"some\" is not none, required or optional"},
        {"--a\trun\t-\tnone\ttwice\t-\tx\n", "line 1: the repeat \"twice\" is not once, repeat or repeat:MODES"},
        {"--a\trun\t-\tnone\trepeat:serve\t-\tx\n", "line 1: a mode it repeats in is not among its modes"},
        {"a\trun\t-\tnone\tonce\t-\tx\n", "line 1: a name does not start with -"},
        {"--a\trun\t-\tnone\tonce\tN\tx\n", "line 1: an option has a placeholder if and only if it takes a value"},
        {"--a\trun\t-\trequired\tonce\t-\tx\n", "line 1: an option has a placeholder if and only if it takes a value"},
        {"--a\trun\tserve\tnone\tonce\t-\tx\n", "line 1: the mode it selects is not among its modes"},
        {"#\n--a\trun\t-\tnone\tonce\t-\tx\n-b,--a\trun\t-\tnone\tonce\t-\tx\n", "line 3: --a is in two rows"},
    };
    for (const auto& [text, expected] : cases) {
        const Result<OptionTable> table = ReadOptionTable(text);
        EXPECT_EQ(table.Ok() ? std::string("read") : table.Problem(), expected);
    }
}

}  // namespace
}  // namespace simhost::testing
