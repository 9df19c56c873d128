// Times the command, an instance's life and Print against the host calls
// they cannot do without, in one run, and prints one figure a line
// ("name value") for scripts/bench to put into its table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "boundary/exports.h"
#include "counting_new.h"
#include "rig.h"

namespace quobrell::bench {

namespace {

constexpr std::int32_t FullBoardChannel = 5;
constexpr std::int32_t EmptyBoardChannel = 6;
constexpr std::int32_t LifeChannel = 7;

// Times `op` and counts what it allocates, per run.
template <typename Op>
void Measure(benchmark::State& state, Op op)
{
    const std::uint64_t before = Allocations();
    for (auto _ : state) {
        op();
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(Allocations() - before),
                                                  benchmark::Counter::kAvgIterations);
}

template <typename Op>
void Register(const char* name, Op op)
{
    benchmark::RegisterBenchmark(name, [op](benchmark::State& state) { Measure(state, op); })
        ->Unit(benchmark::kNanosecond);
}

// The median of the repetitions of each measurement, with what it allocated.
class TFigures : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context& context) override
    {
        std::printf("cpus %d\n", context.cpu_info.num_cpus);
        std::printf("mhz %.0f\n", context.cpu_info.cycles_per_second / 1e6);
        return true;
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                std::fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(),
                             run.error_message.c_str());
                failed_ = true;
            }
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") {
                continue;
            }
            const std::string& name = run.run_name.function_name;
            std::printf("%s.ns %.2f\n", name.c_str(), run.GetAdjustedRealTime());
            const auto allocs = run.counters.find("allocs");
            if (allocs != run.counters.end()) {
                std::printf("%s.allocs %g\n", name.c_str(), allocs->second.value);
            }
            std::printf("%s.repetitions %lld\n", name.c_str(),
                        static_cast<long long>(run.repetitions));
        }
    }

    [[nodiscard]] bool Failed() const { return failed_; }

private:
    bool failed_ = false;
};

}  // namespace

}  // namespace quobrell::bench

int main(int argc, char** argv)
{
    using namespace quobrell::bench;

    // Repetitions interleaved at random, so that the machine's slow moments
    // fall on the command and its floor alike; the command line may override.
    std::vector<char*> args{argv[0]};
    std::string repetitions = "--benchmark_repetitions=15";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string minTime = "--benchmark_min_time=0.2";
    args.insert(args.end(), {repetitions.data(), interleave.data(), minTime.data()});
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return EXIT_FAILURE;
    }

    TRig full(FullBoard(), FullBoardChannel);
    TRig empty(EmptyBoard(), EmptyBoardChannel);
    for (TRig* rig : {&full, &empty}) {
        const std::string difference = rig->DifferenceFromFloor();
        if (!difference.empty()) {
            std::fprintf(stderr, "the floor makes other host calls than the command\n%s",
                         difference.c_str());
            return EXIT_FAILURE;
        }
    }

    Register("execute.full", [&full] { full.Execute(); });
    Register("floor.full", [&full] { full.Floor(); });
    Register("execute.empty", [&empty] { empty.Execute(); });
    Register("floor.empty", [&empty] { empty.Floor(); });

    const quobrell::THostInterface& record = full.Record();
    Register("create", [&record] {
        benchmark::DoNotOptimize(Create(LifeChannel, record));
        Free(LifeChannel);
    });

    // A confirmation line of a usual length, and SendLine with it alone.
    static const std::string line =
        "CH:42 \x95\x5c\x8c\x76\x8e\x5a\x83\x7d\x83\x6a\x83\x41(ZV011554)"  // 表計算マニア
        "\x82\xb3\x82\xf1\x82\xc9\x93\x64\x95\xf1\x82\xf0\x91\x97\x90\x4d\x82\xb5\x82\xdc"
        "\x82\xb5\x82\xbd\x81\x42";  // さんに電報を送信しました。
    const quobrell::TPlugInterface& instance = full.Instance();
    Register("print", [&instance] { instance.Print(line); });
    Register("floor.print", [&record] { quobrell::SendLine(record.Callbacks, line.c_str()); });

    TFigures figures;
    benchmark::RunSpecifiedBenchmarks(&figures);
    benchmark::Shutdown();
    return figures.Failed() ? EXIT_FAILURE : EXIT_SUCCESS;
}
