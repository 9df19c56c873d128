// Times the shipped Quobrell.dll as the host runs it: loaded from its file,
// an instance made with the stub entries, Call on a full and on an empty
// board, and Create + Free; each Call against its floor, the same host
// calls made by code compiled as the DLL's own is, in the same process.
// Prints the median time of one operation for each, in nanoseconds, and the
// median ratio of each Call to its floor, one figure a line ("name value"),
// for scripts/bench.
// Usage: quobrell_shipped_bench DLL
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "floor.h"
#include "stub_host.h"

namespace quobrell::bench {

namespace {

constexpr int Repetitions = 31;
// Long enough that the clock's grain and a batch's own start cost nothing.
constexpr double BatchSeconds = 0.01;

constexpr std::int32_t FullBoardChannel = 5;
constexpr std::int32_t EmptyBoardChannel = 6;
constexpr std::int32_t LifeChannel = 7;

using TCreate = void*(QUOBRELL_STDCALL*)(std::int32_t channel, THostInterface host);
using TCall = void(QUOBRELL_STDCALL*)(std::int32_t channel);

struct TExports {
    TCreate Create;
    TCall Call;
    TCall Free;
};

// GetProcAddress answers with a bare address; the export's name fixes its type.
// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast)
template <typename Proc>
Proc Export(HMODULE module, const char* name)
{
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)

// A board with an instance of the shipped file on one of its channels, and
// the floor under its command beside it.
class TShippedRig {
public:
    TShippedRig(const TExports& dll, const TBoard& board, std::int32_t channel)
        : dll_(dll), board_(board), record_(StubRecord(board_)), channel_(channel),
          floor_(board_, channel)
    {
    }

    // Empty when the shipped command and the floor make the same host calls
    // with the same arguments; otherwise both traces. Run before Start: the
    // channel's instance is made and freed here.
    [[nodiscard]] std::string DifferenceFromFloor()
    {
        TTracingHost tracer{&board_, {}};
        const THostInterface traced = TracingRecord(tracer);
        if (dll_.Create(channel_, traced) == nullptr) {
            return "Create built no instance\n";
        }
        tracer.Trace.clear();
        dll_.Call(channel_);
        dll_.Free(channel_);
        const std::string command = tracer.Trace;
        return floor_.DifferenceFrom(command, tracer, traced.Callbacks);
    }

    bool Start() { return dll_.Create(channel_, record_) != nullptr; }
    void Execute() const { dll_.Call(channel_); }
    void Floor() { floor_.Run(record_.Callbacks); }
    [[nodiscard]] const THostInterface& Record() const { return record_; }

private:
    TExports dll_;
    TBoard board_;
    THostInterface record_;
    std::int32_t channel_;
    TFloor floor_;
};

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER frequency)
{
    return static_cast<double>(to.QuadPart - from.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

struct TMeasurement {
    const char* Name;
    std::function<void()> Op;
    long Runs = 1;  // per batch
    std::vector<double> Nanoseconds{};  // per op, one figure a batch
};

double Batch(TMeasurement& measurement, LARGE_INTEGER frequency)
{
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    QueryPerformanceCounter(&start);
    for (long run = 0; run < measurement.Runs; ++run) {
        measurement.Op();
    }
    QueryPerformanceCounter(&end);
    return Seconds(start, end, frequency);
}

// One batch, kept as the time of one op; returns it.
double Time(TMeasurement& measurement, LARGE_INTEGER frequency)
{
    constexpr double perSecond = 1e9;
    measurement.Nanoseconds.push_back(Batch(measurement, frequency) * perSecond /
                                      static_cast<double>(measurement.Runs));
    return measurement.Nanoseconds.back();
}

// A command and its floor (none for Create + Free), with the ratio of each
// pair of their batches.
struct TPair {
    const char* Name;
    TMeasurement* Command;
    TMeasurement* Floor;
    std::vector<double> Ratios{};
};

double Median(std::vector<double> figures)
{
    const auto middle = figures.begin() + static_cast<std::ptrdiff_t>(figures.size() / 2);
    std::nth_element(figures.begin(), middle, figures.end());
    return *middle;
}

// Batches interleaved at random. The machine's slow spells can outlast many
// batches, so a command's batch and its floor's are taken one right after
// the other, in either order, and each pair gives a ratio.
void Interleave(std::vector<TPair>& pairs, LARGE_INTEGER frequency)
{
    std::minstd_rand shuffler(static_cast<std::minstd_rand::result_type>(GetTickCount()));
    for (int repetition = 0; repetition < Repetitions; ++repetition) {
        std::shuffle(pairs.begin(), pairs.end(), shuffler);
        for (TPair& pair : pairs) {
            if (pair.Floor == nullptr) {
                Time(*pair.Command, frequency);
                continue;
            }
            const bool floorFirst = (shuffler() & 1U) != 0;
            if (floorFirst) {
                Time(*pair.Floor, frequency);
            }
            const double command = Time(*pair.Command, frequency);
            const double floor = floorFirst ? pair.Floor->Nanoseconds.back()
                                            : Time(*pair.Floor, frequency);
            pair.Ratios.push_back(command / floor);
        }
    }
}

// As many runs to a batch as fill BatchSeconds.
void Calibrate(TMeasurement& measurement, LARGE_INTEGER frequency)
{
    for (;;) {
        const double seconds = Batch(measurement, frequency);
        if (seconds >= BatchSeconds / 4) {
            measurement.Runs = std::max(1L, static_cast<long>(static_cast<double>(measurement.Runs) *
                                                             BatchSeconds / seconds));
            return;
        }
        measurement.Runs *= 10;
    }
}

}  // namespace

}  // namespace quobrell::bench

int main(int argc, char** argv)
{
    using namespace quobrell::bench;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DLL\n", argv[0]);
        return EXIT_FAILURE;
    }
    HMODULE module = LoadLibraryA(argv[1]);
    if (module == nullptr) {
        std::fprintf(stderr, "%s did not load, error %lu\n", argv[1], GetLastError());
        return EXIT_FAILURE;
    }
    const TExports dll{Export<TCreate>(module, "Create"), Export<TCall>(module, "Call"),
                       Export<TCall>(module, "Free")};
    if (dll.Create == nullptr || dll.Call == nullptr || dll.Free == nullptr) {
        std::fprintf(stderr, "%s lacks Create, Call or Free\n", argv[1]);
        return EXIT_FAILURE;
    }

    TShippedRig full(dll, FullBoard(), FullBoardChannel);
    TShippedRig empty(dll, EmptyBoard(), EmptyBoardChannel);
    for (TShippedRig* rig : {&full, &empty}) {
        const std::string difference = rig->DifferenceFromFloor();
        if (!difference.empty()) {
            std::fprintf(stderr, "the floor makes other host calls than the command\n%s",
                         difference.c_str());
            return EXIT_FAILURE;
        }
        if (!rig->Start()) {
            std::fprintf(stderr, "Create built no instance\n");
            return EXIT_FAILURE;
        }
    }

    const quobrell::THostInterface& record = full.Record();
    TMeasurement executeFull{"shipped.execute.full", [&full] { full.Execute(); }};
    TMeasurement floorFull{"shipped.floor.full", [&full] { full.Floor(); }};
    TMeasurement executeEmpty{"shipped.execute.empty", [&empty] { empty.Execute(); }};
    TMeasurement floorEmpty{"shipped.floor.empty", [&empty] { empty.Floor(); }};
    TMeasurement create{"shipped.create", [&dll, &record] {
                            static_cast<void>(dll.Create(LifeChannel, record));
                            dll.Free(LifeChannel);
                        }};
    std::vector<TPair> pairs{{"shipped.ratio.full", &executeFull, &floorFull},
                             {"shipped.ratio.empty", &executeEmpty, &floorEmpty},
                             {nullptr, &create, nullptr}};

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    for (TMeasurement* measurement :
         {&executeFull, &floorFull, &executeEmpty, &floorEmpty, &create}) {
        Calibrate(*measurement, frequency);
    }
    Interleave(pairs, frequency);

    for (TMeasurement* measurement :
         {&executeFull, &floorFull, &executeEmpty, &floorEmpty, &create}) {
        std::printf("%s.ns %.2f\n", measurement->Name, Median(measurement->Nanoseconds));
    }
    for (TPair& pair : pairs) {
        if (pair.Name != nullptr) {
            std::printf("%s %.3f\n", pair.Name, Median(pair.Ratios));
        }
    }
    std::printf("shipped.repetitions %d\n", Repetitions);
    return EXIT_SUCCESS;
}
