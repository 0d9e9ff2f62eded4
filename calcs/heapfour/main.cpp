// heapfour: what four freshly allocated one-integer heap blocks hold, the
// last one after 150 was written into it.
#include "closeout.hpp"
#include "failure.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The blocks come zero-filled, so the three that are never written still
// hold a value that may be read.
std::int32_t* newblock()
{
    void* block = std::calloc(1, sizeof(std::int32_t));
    if (block == nullptr)
        fail("heapfour", "heap block", std::strerror(ENOMEM));
    return static_cast<std::int32_t*>(block);
}

}  // namespace

int main()
{
    std::int32_t* first = newblock();
    std::int32_t* second = newblock();
    std::int32_t* third = newblock();
    std::int32_t* fourth = newblock();

    *fourth = 150;
    std::printf("%i %i %i %i", *first, *second, *third, *fourth);
    // Only the first block goes back; the others stay until the process ends.
    std::free(first);

    return closeout("heapfour");
}
