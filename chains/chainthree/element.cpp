#include "element.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// malloc, not new: the program then needs the C library only and starts
// as fast as a C program. The block is left as it comes, since nothing
// ever looks at the spare bytes. A missing one ends the program, after
// what was announced reaches the screen.
Element* allocate()
{
    Element* element = static_cast<Element*>(std::malloc(sizeof(Element)));
    if (element == nullptr) {
        (void)std::fflush(stdout);
        std::fprintf(stderr, "chainthree: new element: %s\n", std::strerror(ENOMEM));
        std::exit(1);
    }
    return element;
}

}  // namespace

Element* addElement(Element* after)
{
    if (after == nullptr) {
        std::fputs("First list element defined!", stdout);
        Element* element = allocate();
        element->next = nullptr;
        return element;
    }

    std::fputs("Element defined!", stdout);
    Element* successor = after->next;
    after->next = allocate();
    Element* element = after->next;
    element->next = successor;
    return element;
}
