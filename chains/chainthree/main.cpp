// chainthree: builds a chain of three elements and announces each one,
// all on one line and without a line end.
#include "element.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* program = "chainthree";

// Every message of the program: "chainthree: what: why", or "chainthree: what"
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

// A missing element ends the program, after what was announced reaches the
// screen.
[[noreturn]] void nomemory()
{
    (void)std::fflush(stdout);
    report("new element", std::strerror(ENOMEM));
    std::exit(1);
}

}  // namespace

int main()
{
    // Only the newest element is kept; the chain stays linked behind the
    // first, which nothing refers to any more.
    Element* newest = nullptr;
    for (int count = 3; count > 0; --count) {
        newest = addElement(newest);
        if (newest == nullptr)
            nomemory();
    }
    return closeout();
}
