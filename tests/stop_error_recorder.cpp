#include "stop_error_recorder.h"

#include "boundary/exports.h"

namespace quobrell::testing {

std::vector<ShownError>& ShownErrors()
{
    static std::vector<ShownError> shown;
    return shown;
}

}  // namespace quobrell::testing

void quobrell::ShowStopError(const char* text, const char* caption) noexcept
{
    testing::ShownErrors().push_back({text, caption});
}
