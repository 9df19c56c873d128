// Call takes STACK_KIB KiB of stack for a moment, page by page.
#include <malloc.h>

#include "plugin_base.h"

namespace {

__attribute__((noinline)) void Deep()
{
    constexpr std::size_t bytes = std::size_t{STACK_KIB} * 1024;
    // cppcheck-suppress allocaCalled ; the stack's use is the point
    auto* block = static_cast<volatile char*>(alloca(bytes));  // the compiler's probe touches each page
    block[0] = 1;
    asm volatile("" : : "r"(block) : "memory");
}

void DeepCall(std::int32_t channel)
{
    Deep();
    if (reach::InTable(channel) && reach::Alive.at(static_cast<std::size_t>(channel))) {
        reach::Command(channel);
    }
}

}  // namespace

const reach::Hooks reach::CaseHooks{.Call = &DeepCall};
