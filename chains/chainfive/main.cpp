// chainfive: builds the chain 1 to 5, prints it, removes its first
// element, prints it, swaps the first two and prints it once more.
#include "element.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* program = "chainfive";

// Every message of the program: "chainfive: what: why", or "chainfive: what"
// where there is no why, on standard error.
void report(const char* what, const char* why = nullptr)
{
    if (why == nullptr)
        std::fprintf(stderr, "%s: %s\n", program, what);
    else
        std::fprintf(stderr, "%s: %s: %s\n", program, what, why);
}

// Only the flush, and the close where the file system reports at the end,
// tell whether the lines reached standard output; the status to add, 0 or 1.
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
    Element* first = addElement(nullptr, 1);
    if (first == nullptr)
        nomemory();
    Element* newest = first;
    for (std::int32_t number = 2; number <= 5; ++number) {
        newest = addElement(newest, number);
        if (newest == nullptr)
            nomemory();
    }
    printList(first);

    first = deleteElement(first);
    printList(first);

    first = swapElement(first);
    printList(first);

    // The four elements left go back to the system with the process.
    return closeout();
}
