// Reads a released block: the runner must notice when memcheck is on.
#include <cstdio>
#include <cstdlib>

int main()
{
    int* block = static_cast<int*>(std::malloc(sizeof *block));
    if (block == nullptr)
        return 1;
    *block = 1;
    std::free(block);
    volatile int* stale = block;
    return *stale == 1 ? 0 : 2;
}
