#include "guarded_bytes.h"

#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quobrell::testing {

namespace {

std::size_t PageSize()
{
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

}  // namespace

GuardedBytes::GuardedBytes(std::string_view bytes)
{
    const std::size_t page = PageSize();
    const std::size_t pages = (bytes.size() + page - 1) / page + 1;
    mapped_ = pages * page;
#ifdef _WIN32
    base_ = static_cast<char*>(VirtualAlloc(nullptr, mapped_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    if (base_ == nullptr || !VirtualProtect(base_ + mapped_ - page, page, PAGE_NOACCESS, &old)) {
        throw std::runtime_error("cannot set up a guard page");
    }
#else
    void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED || mprotect(static_cast<char*>(p) + mapped_ - page, page, PROT_NONE) != 0) {
        throw std::runtime_error("cannot set up a guard page");
    }
    base_ = static_cast<char*>(p);
#endif
    char* data = base_ + mapped_ - page - bytes.size();
    std::memcpy(data, bytes.data(), bytes.size());
    data_ = data;
}

GuardedBytes::~GuardedBytes()
{
#ifdef _WIN32
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, mapped_);
#endif
}

}  // namespace quobrell::testing
