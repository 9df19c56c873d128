// Every allocation this program makes through operator new is counted.
#pragma once

#include <cstdint>

namespace quobrell::bench {

[[nodiscard]] std::uint64_t Allocations() noexcept;

}  // namespace quobrell::bench
