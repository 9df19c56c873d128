// Runs of Create, Call and Free on arbitrary channels against a host with an
// arbitrary board and reply, checked against a model of the table. Memory
// faults and leaks show through the sanitizers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "boundary/exports.h"
#include "tests/fake_host.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/guarded_bytes.h"
#include "tests/stop_error_recorder.h"

namespace {

using namespace quobrell;
using namespace quobrell::testing;

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    FakeHost host("F");
    host.KeepTrace = false;  // the calls are not read here

    // The reply: up to 255 bytes; only a shorter one carries its NUL, so a
    // read past 255 bytes runs into the guard page.
    std::string reply(in.Byte(), '\0');
    in.Bytes(reply.data(), reply.size());
    if (reply.size() < 255) {
        reply.push_back('\0');
    }
    const GuardedBytes guarded(reply);
    host.Reply = guarded.Data();

    for (int seats = in.Byte() % 8; seats > 0; --seats) {
        auto& seat = host.Board[in.Byte() % FakeHost::ChannelCount];
        in.Bytes(&seat.Online, sizeof seat.Online);
        in.Bytes(&seat.User, sizeof seat.User);
    }

    std::array<bool, InstanceCount> live{};
    std::size_t strayFrees = 0;
    ShownErrors().clear();
    while (!in.Empty()) {
        const std::uint8_t op = in.Byte();
        const std::int32_t channel = static_cast<std::int32_t>(in.Byte() % 104) - 2;
        const bool inTable = channel >= 0 && channel < InstanceCount;
        switch (op % 3) {
        case 0:
            Require((Create(channel, host.Record()) != nullptr) == inTable);
            if (inTable) {
                live[static_cast<std::size_t>(channel)] = true;
            }
            break;
        case 1:
            Call(channel);
            break;
        default:
            if (inTable && live[static_cast<std::size_t>(channel)]) {
                live[static_cast<std::size_t>(channel)] = false;
            } else {
                ++strayFrees;
            }
            Free(channel);
            break;
        }
        bool any = false;
        for (const bool l : live) {
            any = any || l;
        }
        Require(IsCalled() == (any ? 1 : 0));
        Require(ShownErrors().size() == strayFrees);
        host.Calls.clear();
    }
    for (std::int32_t channel = 0; channel < InstanceCount; ++channel) {
        if (live[static_cast<std::size_t>(channel)]) {
            Free(channel);
        }
    }
    return 0;
}
