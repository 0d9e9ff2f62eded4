// lsort when there is no room for its work: it gives null and leaves the
// chain as it was. A test binary of its own, since it replaces the array
// allocation functions to make them fail on request.
#include "chains.hpp"
#include "namechain.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {
// The number of the array allocation to refuse, counting from 1; 0 refuses
// none.
int failat = 0;
int requests = 0;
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
    if (failat != 0 && ++requests == failat) {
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
    struct Case {
        const char* what;
        int (*order)(const char*, const char*);
        int failat;
    };
    // Byte order takes two arrays, its names and their counts; any other
    // order one.
    const Case cases[] = {
        {"byte order, the first array refused", compare, 1},
        {"byte order, the second array refused", compare, 2},
        {"another order, its array refused", reversed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> names = {"Ben", "anna", "Carl", "", "Ben", "Ann", "\xE4"};
        lnode* first = chain(names);
        std::vector<lnode*> before = elements(first);
        std::vector<const char*> held = buffers(first);

        requests = 0;
        refused = 0;
        failat = c.failat;
        lnode* sorted = lsort(first, c.order);
        failat = 0;

        EXPECT_EQ(refused, 1);
        EXPECT_EQ(sorted, nullptr);
        EXPECT_EQ(elements(first), before);
        EXPECT_EQ(buffers(first), held);

        // With memory again the same chain sorts.
        EXPECT_EQ(lsort(first, c.order), first);
        std::vector<std::string> expected = {"", "Ann", "Ben", "Ben", "Carl", "anna", "\xE4"};
        if (c.order == reversed)
            expected = {"\xE4", "anna", "Carl", "Ben", "Ben", "Ann", ""};
        EXPECT_EQ(texts(first), expected);
        release(first);
    }
}

// A loaded list without memory for the sort stays as it was too.
TEST(LsortWithoutMemory, LeavesALoadedListAsItWas)
{
    const std::string file = "Ben\nanna\nCarl\n\nBen\nAnn\n\xE4\n";
    for (int refuse : {1, 2}) {
        SCOPED_TRACE(refuse);
        lnode* first = load(file);
        std::vector<const char*> names = buffers(first);

        requests = 0;
        refused = 0;
        failat = refuse;
        lnode* sorted = lsort(first, compare);
        failat = 0;

        EXPECT_EQ(refused, 1);
        EXPECT_EQ(sorted, nullptr);
        EXPECT_EQ(buffers(first), names);
        releasenames(first);
    }
}

}  // namespace
