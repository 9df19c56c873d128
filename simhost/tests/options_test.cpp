#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simhost/options.h"

namespace simhost::testing {
namespace {

std::string Describe(const Options& options)
{
    std::string out;
    if (options.Help) {
        out += " help";
    }
    if (options.Trace) {
        out += " trace";
    }
    if (options.Check) {
        out += " check";
    }
    if (options.List) {
        out += " list";
    }
    if (options.Quiet) {
        out += " quiet";
    }
    if (options.Strict) {
        out += " strict";
    }
    if (options.Channel.has_value()) {
        out += " channel=" + std::to_string(*options.Channel);
    }
    if (options.Timeout.has_value()) {
        out += " timeout=" + std::to_string(*options.Timeout);
    }
    for (const std::string& glob : options.Only) {
        out += " only=[" + glob + "]";
    }
    for (const std::string& glob : options.Skip) {
        out += " skip=[" + glob + "]";
    }
    const std::pair<const char*, const std::optional<std::string>*> texts[] = {
        {"message", &options.Message}, {"board", &options.BoardFile}, {"dll", &options.DllPath},
        {"check-one", &options.CheckOne}, {"report", &options.Report}, {"json", &options.JsonFile},
        {"junit", &options.JunitFile}};
    for (const auto& [name, value] : texts) {
        if (value->has_value()) {
            out += std::string(" ") + name + "=[" + **value + "]";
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
        {{"--check-one", "a.b", "--report", "12:ab"}, " check-one=[a.b] report=[12:ab]"},
        {{"--check", "--timeout", "0"}, " check timeout=0"},
        {{"--strict", "--check"}, " check strict"},
        {{"--timeout=86400", "--check"}, " check timeout=86400"},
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
        {{"--check", "--report", "1:a"}, "--report goes with --check-one"},
    };
    for (const Line& c : cases) {
        const Result<Options> options = ParseOptions(c.Arguments);
        ASSERT_FALSE(options.Ok()) << c.Expected << " parsed as" << Describe(options.Value());
        EXPECT_EQ(options.Problem(), c.Expected);
    }
}

}  // namespace
}  // namespace simhost::testing
