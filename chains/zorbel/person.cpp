#include "person.hpp"

#include <cstdio>
#include <cstdlib>

namespace {

// malloc, not new: the program then needs the C library only and starts
// as fast as a C program. The record comes uninitialised; addPerson sets
// both fields.
Person* allocate()
{
    return static_cast<Person*>(std::malloc(sizeof(Person)));
}

// A longer name is cut: the field holds 23 characters and the terminator.
void copyname(char (&field)[sizeof Person::name], const char* name)
{
    // i stops at 23 at the latest, so a 30-character name fills field[0] to field[22] and the
    // terminator still fits in field[23].
    std::size_t i = 0;
    for (; i + 1 < sizeof field && name[i] != '\0'; ++i)
        field[i] = name[i];
    field[i] = '\0';
}

}  // namespace

Person* addPerson(Person* after, const char* name)
{
    std::printf("addPerson, %p %s\n", static_cast<void*>(after), name);
    if (after == nullptr) {
        std::fputs("First list element defined!\n", stdout);
        Person* element = allocate();
        if (element != nullptr) {
            element->next = nullptr;
            copyname(element->name, name);
        }
        return element;
    }

    std::fputs("Element defined!\n", stdout);
    Person* element = allocate();
    if (element == nullptr)
        return nullptr;
    // The old successor is taken over before after is relinked; the other way round the new
    // element would point to itself. Nothing in the chain changes until the allocation has
    // succeeded.
    element->next = after->next;
    copyname(element->name, name);
    after->next = element;
    return element;
}

Person* deletePerson(Person* element)
{
    if (element == nullptr) {
        std::fputs(
            "Trying to delete first element of an empty list or NULL element! returning arg\n",
            stdout);
        return element;
    }
    Person* successor = element->next;
    std::free(element);
    std::fputs("Element deleted and freed!\n", stdout);
    return successor;
}

Person* swapPerson(Person* element)
{
    if (element == nullptr || element->next == nullptr) {
        std::fputs("Trying to swap the list's last element! No action taken\n", stdout);
        return element;
    }
    Person* second = element->next;
    // For 2, 3, 4 with element at 2, this links 2 to 4 and the next line links 3 to 2; swapping
    // the two lines would lose 4.
    element->next = second->next;
    second->next = element;
    std::fputs("Elements swaped!\n", stdout);
    return second;
}

void ShowList(const Person* from)
{
    for (const Person* element = from; element != nullptr; element = element->next)
        std::printf("%s ", element->name);
    std::fputs("\n", stdout);
}

Person* getElement(Person* from, std::int32_t count)
{
    if (from == nullptr)
        return nullptr;
    Person* current = from;
    // A walk past the end stops at the last element, after one line there.
    while (count > 0) {
        // With count 3 on a chain of two, this prints 3 and then 2, and the second element is
        // returned.
        std::printf("getElement .. %i\n", static_cast<int>(count));
        if (current->next == nullptr)
            return current;
        current = current->next;
        --count;
    }
    return current;
}
