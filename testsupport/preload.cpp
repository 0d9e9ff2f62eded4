#include "preload.hpp"
#include "process.hpp"
#include "sanitizer.hpp"

#include <cstdlib>

namespace testsupport {

namespace {

void preload(const std::string& library, int at)
{
    setenv("LD_PRELOAD", library.c_str(), 1);
    setenv("FAILALLOC_AT", std::to_string(at).c_str(), 1);
    // gcc's sanitizer runtime is a shared library that wants to be
    // loaded first; here it comes second, behind the preload.
    std::string asan = "verify_asan_link_order=0";
    if (const char* options = std::getenv("ASAN_OPTIONS"))
        asan = std::string(options) + ":" + asan;
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
}

}  // namespace

std::function<void()> failing_allocation(const std::string& library, std::size_t size, int at)
{
    return [library, size, at] {
        preload(library, at);
        setenv("FAILALLOC_SIZE", std::to_string(size).c_str(), 1);
    };
}

std::function<void()> failing_allocation_after(const std::string& library, const std::string& armed,
                                               int at)
{
    return [library, armed, at] {
        preload(library, at);
        setenv("FAILALLOC_ARMED", armed.c_str(), 1);
    };
}

bool preload_takes_effect()
{
    return !static_sanitizer_runtime && !under_memcheck();
}

}  // namespace testsupport
