// The numbered chain of chainfive: spare room, a number, the link, and
// the four operations, each of which tells what it does.
#pragma once

#include <cstdint>

struct Element {
    unsigned char spare[24];  // never written or read
    std::int32_t number;
    Element* next;
};

// Inserts a new element with number directly behind after, or starts a
// chain of its own when after is null; returns the new element, or null,
// with the chain as it was, when no memory is left for it.
Element* addElement(Element* after, std::int32_t number);

// Releases element; returns the element that followed it.
Element* deleteElement(Element* element);

// Exchanges element with its successor; returns the one now in front.
Element* swapElement(Element* element);

// Prints the numbers of the chain from from, each followed by a blank.
void printList(const Element* from);
