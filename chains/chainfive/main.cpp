// chainfive: builds the chain 1 to 5, prints it, removes its first
// element, prints it, swaps the first two and prints it once more.
#include "closeout.hpp"
#include "element.hpp"

#include <cstdint>
#include <cstdio>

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

    // The four elements left go back to the system with the process.
    return closeout("chainfive");
}
