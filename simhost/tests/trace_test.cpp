#include <gtest/gtest.h>

#include "bytes.h"
#include "simhost/trace.h"

namespace simhost::testing {
namespace {

TEST(SimhostTrace, ShowsATextReadablyAndByteForByte)
{
    struct Shown {
        const char* Cp932;  // hex
        const char* Expected;
    };
    const Shown cases[] = {
        {"", "\"\" []"},
        {"0d 0a 82 b1 41", "\"\\r\\nこA\" [0d 0a 82 b1 41]"},
        {"94 5c 5c 22 09 1b", "\"能\\\\\\\"\\t\\x1b\" [94 5c 5c 22 09 1b]"},
        {"41 82", "\"A\xEF\xBF\xBD\" [41 82]"},  // a cut-off lead byte still shows
    };
    for (const Shown& c : cases) {
        EXPECT_EQ(TraceText(Bytes(c.Cp932)), c.Expected) << c.Cp932;
    }
}

}  // namespace
}  // namespace simhost::testing
