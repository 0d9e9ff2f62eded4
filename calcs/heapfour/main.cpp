// heapfour: what four freshly allocated one-integer heap blocks hold, the
// last one after 150 was written into it.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The blocks come zero-filled, so the three that are never written still
// hold a value that may be read. All four are had before anything is
// printed, so a missing one leaves nothing on standard output.
std::int32_t* newblock()
{
    void* block = std::calloc(1, sizeof(std::int32_t));
    if (block == nullptr) {
        std::fprintf(stderr, "heapfour: heap block: %s\n", std::strerror(ENOMEM));
        std::exit(1);
    }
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

    // Only the flush, and the close where the file system reports at the
    // end, tell whether the line reached standard output. A failed stream
    // that left no errno is an EIO, never "Success".
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || std::fclose(stdout) != 0) {
        std::fprintf(stderr, "heapfour: standard output: %s\n",
                     std::strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    return 0;
}
