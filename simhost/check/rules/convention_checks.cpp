#include "simhost/check/rules/convention_checks.h"

#include "simhost/check/harness/session.h"

namespace simhost::check {

Verdict ConventionKept(const std::optional<std::string>& breach)
{
    return breach.has_value() ? Verdict{Outcome::Fail, *breach} : Verdict{};
}

Verdict MxcsrKept(const std::optional<std::string>& breach)
{
    if (!breach.has_value() && !HasSse()) {
        return {Outcome::NotApplicable, "not applicable: this processor has no SSE, so no MXCSR"};
    }
    return ConventionKept(breach);
}

Verdict CodeReached(const std::optional<std::string>& summary)
{
    return {Outcome::Note, summary.value_or("coverage not measured: no export call was stepped")};
}

}  // namespace simhost::check
