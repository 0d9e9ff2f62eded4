// Preloaded into a program by its tests: the malloc, calloc or
// aligned_alloc request of FAILALLOC_SIZE bytes numbered FAILALLOC_AT
// (counting from 1) fails as memory exhaustion would. Only requests of
// that size are counted, so what the runtime allocates for itself does
// not shift the count. Every other request goes on to the allocator that
// would have served it.
//
// With FAILALLOC_ARMED naming a file instead, requests of any size are
// counted from the first one made once that file exists, so that a test
// can fail each allocation of one step of a session in turn; the refused
// request makes the file FAILALLOC_ARMED.refused, so that the test can
// tell when its number went past the step's last request.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using Malloc = void* (*)(std::size_t);
using Calloc = void* (*)(std::size_t, std::size_t);
using AlignedAlloc = void* (*)(std::size_t, std::size_t);

// A number from the environment; 0 when the variable is not set.
std::size_t setting(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? 0 : std::strtoul(value, nullptr, 10);
}

// Whether the armed count has begun: the file is there. Looked at with a
// plain system call, which asks for no memory.
bool armed(const char* path)
{
    static bool there = false;

    there = there || access(path, F_OK) == 0;
    return there;
}

// Leaves path.refused behind; the name is put together without memory.
void markrefused(const char* path)
{
    static const char suffix[] = ".refused";
    char name[4096];
    std::size_t length = std::strlen(path);
    if (length + sizeof suffix > sizeof name)
        return;
    for (std::size_t at = 0; at < length; at++)
        name[at] = path[at];
    std::memcpy(name + length, suffix, sizeof suffix);
    int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        (void)close(fd);
}

// True for the one request to refuse.
bool refuse(std::size_t bytes)
{
    static std::size_t requests = 0;

    if (bytes == 0)
        return false;
    if (const char* path = std::getenv("FAILALLOC_ARMED")) {
        if (!armed(path) || ++requests != setting("FAILALLOC_AT"))
            return false;
        markrefused(path);
        return true;
    }
    if (bytes != setting("FAILALLOC_SIZE"))
        return false;
    return ++requests == setting("FAILALLOC_AT");
}

// The allocator behind this library: the C library's, or a sanitizer's.
// Should the lookup itself ask for memory, that request is refused rather
// than looked up again without end.
bool looking_up = false;

// The function of the name behind this library, looked up at its first
// call; null while any lookup is under way.
template <class function>
function next(function& real, const char* name)
{
    if (real == nullptr && !looking_up) {
        looking_up = true;
        real = reinterpret_cast<function>(dlsym(RTLD_NEXT, name));
        looking_up = false;
    }
    return real;
}

// The request refused as memory exhaustion would refuse it.
void* refused()
{
    errno = ENOMEM;
    return nullptr;
}

}  // namespace

// The C library's header names the parameters its own way.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" void* malloc(std::size_t bytes) noexcept
{
    static Malloc real = nullptr;

    if (next(real, "malloc") == nullptr)
        return nullptr;
    return refuse(bytes) ? refused() : real(bytes);
}

// The C library's header names the parameters its own way.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" void* calloc(std::size_t count, std::size_t size) noexcept
{
    static Calloc real = nullptr;

    if (next(real, "calloc") == nullptr)
        return nullptr;
    // An overflowing product is no request of any size; the real calloc
    // refuses it on its own.
    const bool overflows = count != 0 && size > SIZE_MAX / count;
    return !overflows && refuse(count * size) ? refused() : real(count, size);
}

// The C library's header names the parameters its own way.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" void* aligned_alloc(std::size_t alignment, std::size_t bytes) noexcept
{
    static AlignedAlloc real = nullptr;

    if (next(real, "aligned_alloc") == nullptr)
        return nullptr;
    return refuse(bytes) ? refused() : real(alignment, bytes);
}
