#include "elementblocks.hpp"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// A mebibyte of elements: big enough that a million names cost a few
// dozen allocations, and untouched pages of the last block cost nothing.
constexpr std::size_t blockelements = (std::size_t{1} << 20) / sizeof(lnode);

// The part of the newest block not handed out yet.
lnode* unused = nullptr;
std::size_t unusedcount = 0;
// Released elements, linked through their next.
lnode* released = nullptr;

}  // namespace

lnode* newelement()
{
    if (released != nullptr) {
        lnode* element = released;
        released = element->next;
        return new (element) lnode{};
    }
    if (unusedcount == 0) {
        // Raw memory from malloc: each element is made where it is handed
        // out, so a block is touched only as far as it is used.
        void* block = std::malloc(blockelements * sizeof(lnode));
        if (block == nullptr)
            return nullptr;
        unused = static_cast<lnode*>(block);
        unusedcount = blockelements;
    }
    unusedcount--;
    return new (unused++) lnode{};
}

void freeelement(lnode* element)
{
    element->next = released;
    element->name = nullptr;
    released = element;
}
