// chainfive: builds the chain 1 to 5, prints it, removes its first
// element, prints it, swaps the first two and prints it once more.
#include "element.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

int main()
{
    Element* first = addElement(nullptr, 1);
    Element* newest = first;
    for (std::int32_t number = 2; number <= 5; ++number)
        newest = addElement(newest, number);
    printList(first);

    first = deleteElement(first);
    printList(first);

    first = swapElement(first);
    printList(first);

    // The four elements left go back to the system with the process. Only
    // the flush, and the close where the file system reports at the end,
    // tell whether the lines reached standard output. A failed stream that
    // left no errno is an EIO, never "Success".
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || std::fclose(stdout) != 0) {
        std::fprintf(stderr, "chainfive: standard output: %s\n",
                     std::strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    return 0;
}
