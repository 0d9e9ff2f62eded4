// The element of chainthree's chain: spare room, then the link.
#pragma once

struct Element {
    unsigned char spare[24];  // never written or read
    Element* next;
};

// Announces the new element, then inserts it directly behind after, or
// starts a chain of its own when after is null; returns it, or null, with
// the chain as it was, when no memory is left for it.
Element* addElement(Element* after);
