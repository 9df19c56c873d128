// Times LoadLibraryA followed by FreeLibrary for each DLL given, in batches
// taken in turn, and prints the median time of one pair for each, in
// microseconds, one per line.
// Usage: quobrell_load_timer DLL... 
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Batches = 21;
constexpr int LoadsPerBatch = 10;

double Microseconds(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER frequency)
{
    constexpr double perSecond = 1e6;
    return static_cast<double>(to.QuadPart - from.QuadPart) * perSecond /
           static_cast<double>(frequency.QuadPart);
}

bool LoadAndFree(const char* path)
{
    HMODULE module = LoadLibraryA(path);
    if (module == nullptr) {
        return false;
    }
    return FreeLibrary(module) != 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DLL...\n", argv[0]);
        return EXIT_FAILURE;
    }
    // The host is a windowed program: USER32 is loaded before any plug-in
    // is, and stays loaded when one is freed; so it is never freed here.
    // cppcheck-suppress leakReturnValNotUsed
    if (LoadLibraryA("user32.dll") == nullptr) {
        std::fprintf(stderr, "user32.dll did not load\n");
        return EXIT_FAILURE;
    }
    const std::vector<const char*> paths(argv + 1, argv + argc);
    const auto failed = std::find_if_not(paths.begin(), paths.end(), LoadAndFree);
    if (failed != paths.end()) {
        std::fprintf(stderr, "%s: LoadLibraryA or FreeLibrary failed, error %lu\n", *failed,
                     GetLastError());
        return EXIT_FAILURE;
    }

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<std::vector<double>> perPair(paths.size());
    for (int batch = 0; batch < Batches; ++batch) {
        for (std::size_t k = 0; k < paths.size(); ++k) {
            LARGE_INTEGER start;
            LARGE_INTEGER end;
            QueryPerformanceCounter(&start);
            for (int load = 0; load < LoadsPerBatch; ++load) {
                LoadAndFree(paths[k]);
            }
            QueryPerformanceCounter(&end);
            perPair[k].push_back(Microseconds(start, end, frequency) / LoadsPerBatch);
        }
    }
    for (std::vector<double>& times : perPair) {
        const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
        std::nth_element(times.begin(), middle, times.end());
        std::printf("%.2f\n", *middle);
    }
    return EXIT_SUCCESS;
}
