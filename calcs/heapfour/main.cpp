// heapfour: what four freshly allocated one-integer heap blocks hold, the
// last one after 150 was written into it.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* program = "heapfour";

// Every message of the program: "heapfour: what: why", or "heapfour: what"
// where there is no why, on standard error.
void report(const char* what, const char* why = nullptr)
{
    if (why == nullptr)
        std::fprintf(stderr, "%s: %s\n", program, what);
    else
        std::fprintf(stderr, "%s: %s: %s\n", program, what, why);
}

// Only the flush, and the close where the file system reports at the end,
// tell whether the line reached standard output; the status to add, 0 or 1.
int closeout()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::fclose(stdout) == 0)
        return 0;
    // A failed stream that left no errno is an EIO, never "Success".
    report("standard output", std::strerror(errno != 0 ? errno : EIO));
    return 1;
}

// The blocks come zero-filled, so the three that are never written still
// hold a value that may be read. All four are had before anything is
// printed, so a missing one leaves nothing on standard output.
std::int32_t* newblock()
{
    void* block = std::calloc(1, sizeof(std::int32_t));
    if (block == nullptr) {
        report("heap block", std::strerror(ENOMEM));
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

    return closeout();
}
