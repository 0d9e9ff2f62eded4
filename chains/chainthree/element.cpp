#include "element.hpp"

#include <cstdio>
#include <cstdlib>

namespace {

// malloc, not new: the program then needs the C library only and starts
// as fast as a C program. The block is left as it comes, since nothing
// ever looks at the spare bytes.
Element* allocate()
{
    return static_cast<Element*>(std::malloc(sizeof(Element)));
}

}  // namespace

Element* addElement(Element* after)
{
    if (after == nullptr) {
        std::fputs("First list element defined!", stdout);
        Element* element = allocate();
        if (element != nullptr)
            element->next = nullptr;
        return element;
    }

    std::fputs("Element defined!", stdout);
    Element* element = allocate();
    if (element == nullptr)
        return nullptr;
    element->next = after->next;
    after->next = element;
    return element;
}
