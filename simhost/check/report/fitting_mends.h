// Mends that fit what was seen: a reason that names its own cause gets the
// mend for that cause in place of its row's usual one. A table, read in
// order; plain C++.
#pragma once

#include <optional>
#include <string_view>

namespace simhost::check {

// The mend for the first cause the reason names, if any.
[[nodiscard]] std::optional<std::string_view> FittingMend(std::string_view reason);

}  // namespace simhost::check
