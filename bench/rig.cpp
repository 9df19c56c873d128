#include "rig.h"

#include <cstdio>
#include <cstdlib>

#include "boundary/exports.h"

namespace quobrell::bench {

TRig::TRig(const TBoard& board, std::int32_t channel)
    : board_(board),
      record_(StubRecord(board_)),
      channel_(channel),
      instance_(Create(channel, record_)),
      floor_(board_, channel)
{
    if (instance_ == nullptr) {
        std::fprintf(stderr, "Create(%d) built no instance\n", static_cast<int>(channel));
        std::exit(EXIT_FAILURE);
    }
}

TRig::~TRig()
{
    Free(channel_);
}

void TRig::Execute() const
{
    Call(channel_);
}

void TRig::Floor()
{
    floor_.Run(record_.Callbacks);
}

std::string TRig::DifferenceFromFloor()
{
    TTracingHost tracer{&board_, {}};
    const THostInterface traced = TracingRecord(tracer);
    TPlugInterface probe(channel_, traced);

    tracer.Trace.clear();
    probe.Execute();
    const std::string command = tracer.Trace;
    return floor_.DifferenceFrom(command, tracer, traced.Callbacks);
}

}  // namespace quobrell::bench
