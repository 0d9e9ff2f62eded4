// chainthree: builds a chain of three elements and announces each one,
// all on one line and without a line end.
#include "element.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

int main()
{
    // Only the newest element is kept; the chain stays linked behind the
    // first, which nothing refers to any more.
    Element* newest = nullptr;
    for (int count = 3; count > 0; --count)
        newest = addElement(newest);

    // Only the flush, and the close where the file system reports at the
    // end, tell whether the line reached standard output. A failed stream
    // that left no errno is an EIO, never "Success".
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || std::fclose(stdout) != 0) {
        std::fprintf(stderr, "chainthree: standard output: %s\n",
                     std::strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    return 0;
}
