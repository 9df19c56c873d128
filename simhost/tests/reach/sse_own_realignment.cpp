// Aligned SSE on its own stack frame, realigned on entry whatever ESP the
// host calls with: correct at every alignment.
#include <xmmintrin.h>

#include "plugin_base.h"

namespace {

__attribute__((force_align_arg_pointer, noinline)) void Aligned(std::int32_t channel)
{
    alignas(16) float values[4] = {1.0F, 2.0F, 3.0F, static_cast<float>(channel)};
    __m128 sum = _mm_load_ps(values);  // movaps: faults unless 16-byte aligned
    sum = _mm_add_ps(sum, sum);
    _mm_store_ps(values, sum);
    asm volatile("" : : "r"(values) : "memory");
    if (reach::InTable(channel) && reach::Alive.at(static_cast<std::size_t>(channel))) {
        reach::Command(channel);
    }
}

}  // namespace

const reach::Hooks reach::CaseHooks{.Call = &Aligned};
