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

Element* addElement(Element* after, std::int32_t number)
{
    if (after == nullptr) {
        std::fputs("First list element defined!\n", stdout);
        Element* element = allocate();
        if (element != nullptr) {
            element->next = nullptr;
            element->number = number;
        }
        return element;
    }

    std::fputs("Element defined!\n", stdout);
    Element* element = allocate();
    if (element == nullptr)
        return nullptr;
    element->next = after->next;
    element->number = number;
    after->next = element;
    return element;
}

Element* deleteElement(Element* element)
{
    if (element == nullptr) {
        std::fputs(
            "Trying to delete first element of an empty list or NULL element! returning arg\n",
            stdout);
        return element;
    }
    Element* successor = element->next;
    std::free(element);
    std::fputs("Element deleted and freed!\n", stdout);
    return successor;
}

Element* swapElement(Element* element)
{
    if (element == nullptr || element->next == nullptr) {
        std::fputs("Trying to swap the list's last element! No action taken\n", stdout);
        return element;
    }
    Element* second = element->next;
    element->next = second->next;
    second->next = element;
    std::fputs("Elements swaped!\n", stdout);
    return second;
}

void printList(const Element* from)
{
    for (const Element* element = from; element != nullptr; element = element->next)
        std::printf("%i ", static_cast<int>(element->number));
    std::fputs("\n", stdout);
}
