// chainthree: builds a chain of three elements and announces each one,
// all on one line and without a line end.
#include "closeout.hpp"
#include "element.hpp"

#include <cstdio>

int main()
{
    // Only the newest element is kept; the chain stays linked behind the
    // first, which nothing refers to any more.
    Element* newest = nullptr;
    for (int count = 3; count > 0; --count)
        newest = addElement(newest);

    return closeout("chainthree");
}
