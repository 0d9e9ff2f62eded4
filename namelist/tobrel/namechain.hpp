// The name chain: a singly linked chain of elements, each pointing to a
// name text it does not own. A chain is a pointer to its first element;
// null is the empty chain.
#pragma once

#include <cstdint>

struct lnode {
    lnode* next{};
    char* name{};
};

// A new element after the given one (or alone, given null); null when no
// memory is left, and then the chain is unchanged.
lnode* ladd(lnode* element, char* name);
// Releases the element record, not its name; returns its successor.
lnode* lremove(lnode* element);
// Swaps the element with its successor; returns the one now first.
lnode* lswap(lnode* element);
// Walks towards the position, printing each step.
lnode* lget(lnode* element, std::uint32_t position);
// Puts the names in the order given, names that compare equal in their
// order; the elements stay. Returns first, or null when there was no
// memory for the work, and then the chain is as it was.
lnode* lsort(lnode* first, int (*order)(const char*, const char*));
int compare(const char* a, const char* b);
// Splices the second chain in right after the element.
lnode* linsert(lnode* element, lnode* second);
int showlist(lnode* first);
