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

    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "chainthree: standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
