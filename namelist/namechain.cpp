#include "namechain.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <new>

lnode* ladd(lnode* element, char* name)
{
    auto* added = new (std::nothrow) lnode{};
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
    delete element;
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
    // The position is shown as the signed number the user typed.
    std::printf(" --- Getting element %i ---\n", static_cast<int>(position));
    while (element != nullptr && position > 1 && element->next != nullptr) {
        position--;
        std::printf("%i) %s\n", static_cast<int>(position), element->name);
        element = element->next;
    }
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

}  // namespace

lnode* lsort(lnode* first, int (*compare)(const char*, const char*))
{
    if (first == nullptr || first->next == nullptr)
        return first;
    std::size_t count = length(first);
    // Without room for the names' pointers the chain stays as it was: a
    // sort in place without memory would take quadratic time.
    char** names = new (std::nothrow) char*[count];
    if (names == nullptr)
        return nullptr;
    std::size_t i = 0;
    for (lnode* element = first; element != nullptr; element = element->next)
        names[i++] = element->name;
    // A stable sort keeps names that compare equal in their order, as
    // exchanging only neighbours that compare greater does.
    std::stable_sort(names, names + count,
                     [compare](const char* a, const char* b) { return compare(a, b) < 0; });
    // Only names move, so the first element stays first.
    i = 0;
    for (lnode* element = first; element != nullptr; element = element->next)
        element->name = names[i++];
    delete[] names;
    return first;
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
    std::printf(" --- Content of list ---\n");
    int count = 1;
    for (lnode* element = first; element != nullptr; element = element->next)
        std::printf("%i) '%s'\n", count++, element->name);
    std::printf(" --- End ---\n");
    return 0;
}
