// Runs the command, or its floor, a given number of times on a board, for
// callgrind to count instructions in (scripts/bench gives the options that
// leave out the host's stubs).
// Usage: quobrell_bench_count full|empty execute|floor RUNS
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "rig.h"

int main(int argc, char** argv)
{
    using namespace quobrell::bench;
    constexpr int usual = 4;
    if (argc != usual) {
        std::fprintf(stderr, "usage: %s full|empty execute|floor RUNS\n", argv[0]);
        return EXIT_FAILURE;
    }
    const std::string_view board = argv[1];
    const std::string_view what = argv[2];
    const long runs = std::strtol(argv[3], nullptr, 10);
    if ((board != "full" && board != "empty") || (what != "execute" && what != "floor") ||
        runs <= 0) {
        std::fprintf(stderr, "usage: %s full|empty execute|floor RUNS\n", argv[0]);
        return EXIT_FAILURE;
    }

    constexpr std::int32_t channel = 5;
    TRig rig(board == "full" ? FullBoard() : EmptyBoard(), channel);
    for (long run = 0; run < runs; ++run) {
        if (what == "execute") {
            rig.Execute();
        } else {
            rig.Floor();
        }
    }
    return EXIT_SUCCESS;
}
