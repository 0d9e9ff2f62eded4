// lsort when there is no room for the names' pointers: it gives up and
// leaves the chain as it was. A test binary of its own, since it replaces
// the array allocation functions to make them fail on request.
#include "namechain.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {
bool failarrays = false;
int refused = 0;
}  // namespace

// All array forms go through malloc and free, so that every pair matches
// whatever else the binary allocates.
void* operator new[](std::size_t size)
{
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (failarrays) {
        refused++;
        return nullptr;
    }
    return std::malloc(size != 0 ? size : 1);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

namespace {

TEST(LsortWithoutMemory, LeavesTheChainAsItWas)
{
    std::vector<std::string> texts = {"Ben", "anna", "Carl", "", "Ben", "Ann", "\xE4"};
    lnode* first = nullptr;
    lnode* last = nullptr;
    for (std::string& text : texts) {
        last = ladd(last, text.data());
        if (first == nullptr)
            first = last;
    }

    failarrays = true;
    lnode* sorted = lsort(first, compare);
    failarrays = false;

    EXPECT_EQ(refused, 1);
    EXPECT_EQ(sorted, nullptr);
    std::vector<const char*> got;
    for (lnode* element = first; element != nullptr; element = element->next)
        got.push_back(element->name);
    std::vector<const char*> expected;
    expected.reserve(texts.size());
    for (std::string& text : texts)
        expected.push_back(text.data());
    EXPECT_EQ(got, expected);
    while (first != nullptr)
        first = lremove(first);
}

}  // namespace
