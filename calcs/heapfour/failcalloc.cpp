// Preloaded into heapfour by its tests: the 4-byte calloc request numbered
// FAILCALLOC_AT (counting from 1) fails as memory exhaustion would. Only
// 4-byte requests are counted, the size heapfour asks for, so what the
// runtime allocates for itself does not shift the count.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" void* calloc(std::size_t count, std::size_t size) noexcept
{
    static long requests = 0;

    if (count != 0 && size > SIZE_MAX / count) {
        errno = ENOMEM;
        return nullptr;
    }
    const std::size_t bytes = count * size;
    if (bytes == 4) {
        const char* failing = std::getenv("FAILCALLOC_AT");
        if (failing != nullptr && ++requests == std::atol(failing)) {
            errno = ENOMEM;
            return nullptr;
        }
    }
    void* block = std::malloc(bytes);
    if (block != nullptr)
        std::memset(block, 0, bytes);
    return block;
}
