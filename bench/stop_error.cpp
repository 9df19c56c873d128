#include <cstdio>
#include <cstdlib>

#include "boundary/exports.h"

// No measurement frees a channel twice; if one does, its figures are wrong.
void quobrell::ShowStopError(const char* text, const char* caption) noexcept
{
    std::fprintf(stderr, "stop error shown: %s: %s\n", caption, text);
    std::abort();
}
