#include "simhost/check/rules/sequence_check.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simhost/check/harness/check_host.h"
#include "simhost/check/harness/guarded.h"
#include "simhost/check/words/report_text.h"
#include "simhost/check/harness/sequences.h"
#include "simhost/check/harness/session.h"
#include "simhost/cp932.h"
#include "simhost/trace.h"

namespace simhost::check {

namespace {

std::uint32_t Seed = DefaultSequenceSeed;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// A text the plug-in returned, as it was then: it must stay so.
struct KeptText {
    std::uint32_t Address = 0;
    std::string Bytes;  // cppcheck-suppress unusedStructMember ; read in Changed
    std::string When;   // cppcheck-suppress unusedStructMember ; read in Changed
};

const char* At(std::uint32_t address)
{
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(address));  // NOLINT(performance-no-int-to-ptr)
}

// The first text returned, if it was a text; the fixed checks judge one
// that is not.
void Keep(std::optional<KeptText>& kept, std::uint32_t address, const std::string& when)
{
    std::string bytes;
    if (!kept.has_value() && WhyNotAText(At(address), bytes).Why.empty()) {
        kept = KeptText{address, bytes, when};
    }
}

// Whether `address` lies in the stack of the thread that runs the exports:
// in the same reservation as a local of this call.
bool InThisStack(std::uint32_t address)
{
    const int local = 0;
    MEMORY_BASIC_INFORMATION here{};
    MEMORY_BASIC_INFORMATION there{};
    return VirtualQuery(&local, &here, sizeof here) != 0 &&
           VirtualQuery(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), &there, sizeof there) != 0 &&  // NOLINT(performance-no-int-to-ptr)
           here.AllocationBase == there.AllocationBase;
}

std::optional<std::string> Changed(const std::optional<KeptText>& kept, const char* what)
{
    if (!kept.has_value()) {
        return std::nullopt;
    }
    const std::size_t readable = ReadableBytes(At(kept->Address), kept->Bytes.size() + 1);
    const std::string now(At(kept->Address), readable);
    if (now == kept->Bytes + '\0') {
        return std::nullopt;
    }
    const std::size_t end = now.find('\0');
    return std::string(what) + "'s text at " + HexWord(kept->Address) + " was " +
           Quoted(Cp932ToUtf8(kept->Bytes)) + " when " + kept->When + " returned, and is " +
           Quoted(Cp932ToUtf8(now.substr(0, end))) + " now";
}

}  // namespace

void UseSequenceSeed(std::uint32_t seed)
{
    Seed = seed;
}

std::uint32_t SequenceSeedInUse()
{
    return Seed;
}

Verdict SeededSequences(Session& session)
{
    CheckHost host(OrdinaryBoard());
    const std::vector<SequenceStep> steps = MakeSequence(Seed, SequenceSteps);
    const std::string seed = " of seed " + std::to_string(Seed);
    TableModel model;
    std::optional<KeptText> name;
    std::optional<KeptText> information;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const SequenceStep& step = steps[k];
        const std::string at = "step " + std::to_string(k + 1) + seed;
        switch (step.Which) {
        case Export::IsCalled:
            if (const std::uint8_t answer = session.IsCalled(); answer != model.IsCalled()) {
                return {Outcome::Fail, "IsCalled returned " + std::to_string(answer) + " with " + model.Described() +
                                           ", not " + std::to_string(model.IsCalled()) + " (" + at + ")"};
            }
            break;
        case Export::Create: (void)session.Create(host, step.Channel); break;
        case Export::Call: session.Call(host, step.Channel); break;
        case Export::Free: session.Free(host, step.Channel); break;
        case Export::Setup: session.Setup(); break;
        case Export::Name: Keep(name, session.Name(), "Name() of " + at); break;
        case Export::Information: Keep(information, session.Information(), "Information() of " + at); break;
        case Export::InstallInformation: {
            const GuardedBlock record(sizeof(zelvane::TInstallInformation), "the install record", GuardRead::Hazard);
            session.InstallInformation(record.Data());
            break;
        }
        }
        model.Apply(step);
        for (const auto& [kept, what] : {std::pair{&name, "Name"}, std::pair{&information, "Information"}}) {
            if (const std::optional<std::string> changed = Changed(*kept, what)) {
                // A text in the stack is gone when its export returns, a broken
                // rule; elsewhere a host may keep the address, a hazard.
                const bool onStack = InThisStack((*kept)->Address);
                return {onStack ? Outcome::Fail : Outcome::Warn,
                        *changed + ", after " + StepText(step) + " (" + at + "): it did not stay valid" +
                            (onStack ? ", lying in the stack" : "")};
            }
        }
    }
    return {Outcome::Pass, std::to_string(steps.size()) + " steps" + seed};
}

}  // namespace simhost::check
