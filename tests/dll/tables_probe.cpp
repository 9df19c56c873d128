// A DLL built the ordinary way, with the C runtime and the compiler's
// default processor, carrying each thing the table check must refuse: the
// runtime's imports and its thread-local-storage callbacks, a conditional
// move, and a constructor that start-up code has to run.
#include <windows.h>

namespace {

struct Started {
    Started() : Ticks(GetTickCount()) {}
    DWORD Ticks;
};
Started started;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables,cert-err58-cpp)

}  // namespace

extern "C" __declspec(dllexport) int ProbeLarger(int a, int b)
{
    return a > b ? a : b;  // a cmov at -O2 for the i686
}

extern "C" __declspec(dllexport) DWORD ProbeStarted()
{
    return started.Ticks;
}
