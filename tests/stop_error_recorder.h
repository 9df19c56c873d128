// Takes the place of the Windows error box in the unit tests: each error
// shown is kept, so a test can read what the person at the console saw.
#pragma once

#include <string>
#include <vector>

namespace quobrell::testing {

struct ShownError {
    std::string Text;
    std::string Caption;
};

std::vector<ShownError>& ShownErrors();

}  // namespace quobrell::testing
