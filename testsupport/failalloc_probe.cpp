// Makes five requests, of 24 bytes, 3 times 8 bytes, 16 bytes, 24 bytes
// and 24 bytes aligned to 8, and prints "ok" or "null" for each: what the
// failalloc preload refuses.
#include <cstdio>
#include <cstdlib>

int main()
{
    void* blocks[] = {std::malloc(24), std::calloc(3, 8), std::malloc(16), std::malloc(24),
                      std::aligned_alloc(8, 24)};
    for (void* block : blocks) {
        std::fputs(block == nullptr ? "null\n" : "ok\n", stdout);
        std::free(block);
    }
    return 0;
}
