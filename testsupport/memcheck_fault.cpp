// Reads a released block: the runner must notice when memcheck is on.
#include <cstdio>
#include <cstdlib>

// Kept where the compiler cannot follow it, so the build stays quiet
// about the stale read below.
int* volatile kept = nullptr;

int main()
{
    kept = static_cast<int*>(std::malloc(sizeof(int)));
    if (kept == nullptr)
        return 1;
    *kept = 1;
    std::free(kept);
    return *kept == 1 ? 0 : 2;
}
