// The person chain: one word per element, linked to the next element.
// Every operation tells on standard output what it does.
#pragma once

#include <cstdint>

struct Person {
    char name[24];  // 23 characters and the terminator
    Person* next;
};

// Inserts a copy of name directly behind after, or starts a chain of its
// own when after is null; returns the new element, or null, with the chain
// as it was, when no memory is left for it.
Person* addPerson(Person* after, const char* name);

// Releases element; returns the element that followed it.
Person* deletePerson(Person* element);

// Exchanges element with its successor; returns the one now in front.
Person* swapPerson(Person* element);

// Prints the names of the chain from from, each followed by a blank.
void ShowList(const Person* from);

// Walks count steps along the chain, stopping at its last element.
Person* getElement(Person* from, std::int32_t count);
