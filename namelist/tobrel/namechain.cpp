#include "namechain.hpp"

#include "elementblocks.hpp"
#include "outwindow.hpp"
#include "radixsort.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <new>

lnode* ladd(lnode* element, char* name)
{
    lnode* added = newelement();
    if (added == nullptr)
        return nullptr;
    added->name = name;
    if (element != nullptr) {
        added->next = element->next;
        element->next = added;
    }
    return added;
}

lnode* lremove(lnode* element)
{
    if (element == nullptr)
        return nullptr;
    lnode* successor = element->next;
    freeelement(element);
    return successor;
}

lnode* lswap(lnode* element)
{
    if (element == nullptr || element->next == nullptr) {
        std::printf("Tried to spaw but it wouldn't work due to the list's end being so close!\n");
        return element;
    }
    lnode* successor = element->next;
    element->next = successor->next;
    successor->next = element;
    return successor;
}

lnode* lget(lnode* element, std::uint32_t position)
{
    outwindow out{.stream = stdout};
    // The position is shown as the signed number the user typed.
    put(out, " --- Getting element ");
    putnumber(out, static_cast<int>(position));
    put(out, " ---\n");
    while (element != nullptr && position > 1 && element->next != nullptr) {
        position--;
        putnumber(out, static_cast<int>(position));
        put(out, ") ");
        put(out, element->name);
        put(out, '\n');
        element = element->next;
    }
    drain(out);
    return element;
}

namespace {

std::size_t length(const lnode* first)
{
    std::size_t count = 0;
    for (; first != nullptr; first = first->next)
        count++;
    return count;
}

// Any other order: a stable sort of the names' pointers; false when there
// is no room for them.
bool pointersort(lnode* first, int (*compare)(const char*, const char*))
{
    std::size_t count = length(first);
    // Without room for the names' pointers the chain stays as it was: a
    // sort in place without memory would take quadratic time.
    char** names = new (std::nothrow) char*[count];
    if (names == nullptr)
        return false;
    std::size_t i = 0;
    for (lnode* element = first; element != nullptr; element = element->next)
        names[i++] = element->name;
    // A stable sort keeps names that compare equal in their order, as
    // exchanging only neighbours that compare greater does.
    std::stable_sort(names, names + count,
                     [compare](const char* a, const char* b) { return compare(a, b) < 0; });
    i = 0;
    for (lnode* element = first; element != nullptr; element = element->next)
        element->name = names[i++];
    delete[] names;
    return true;
}

}  // namespace

lnode* lsort(lnode* first, int (*order)(const char*, const char*))
{
    if (first == nullptr || first->next == nullptr)
        return first;
    // Byte order, the menu's, needs no comparison of two whole names.
    // Only names move, so the first element stays first.
    bool sorted = order == compare ? radixsort(first) : pointersort(first, order);
    return sorted ? first : nullptr;
}

// Byte-wise like strcmp, but the result is always the difference of the
// first differing bytes, whatever the library's strcmp returns.
int compare(const char* a, const char* b)
{
    const auto* left = reinterpret_cast<const unsigned char*>(a);
    const auto* right = reinterpret_cast<const unsigned char*>(b);
    while (*left != 0 && *left == *right) {
        left++;
        right++;
    }
    return *left - *right;
}

lnode* linsert(lnode* element, lnode* second)
{
    if (second == nullptr)
        return element;
    if (element == nullptr)
        return second;
    lnode* successor = element->next;
    element->next = second;
    lnode* last = second;
    while (last->next != nullptr) {
        last = last->next;
        std::printf("!\n");
    }
    last->next = successor;
    return element;
}

int showlist(lnode* first)
{
    outwindow out{.stream = stdout};
    put(out, " --- Content of list ---\n");
    int count = 1;
    for (lnode* element = first; element != nullptr; element = element->next) {
        putnumber(out, count++);
        put(out, ") '");
        put(out, element->name);
        put(out, "'\n");
    }
    put(out, " --- End ---\n");
    drain(out);
    return 0;
}
