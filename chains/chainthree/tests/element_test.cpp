// addElement, called directly, with its announcements.
#include "element.hpp"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

bool refuse_memory = false;

template <class F>
std::string printed(F f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

// Lets a test make the allocator come back empty-handed.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (refuse_memory)
        return nullptr;
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

TEST(AddElement, BuildsTheChainOfThreeInOrder)
{
    Element* first = nullptr;
    Element* second = nullptr;
    Element* third = nullptr;
    std::string out = printed([&] {
        first = addElement(nullptr);
        second = addElement(first);
        third = addElement(second);
    });
    EXPECT_EQ(out, "First list element defined!Element defined!Element defined!");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->next, third);
    EXPECT_EQ(third->next, nullptr);
}

TEST(AddElement, InsertsBetweenAnElementAndItsSuccessor)
{
    Element* first = nullptr;
    Element* second = nullptr;
    Element* middle = nullptr;
    std::string out = printed([&] {
        first = addElement(nullptr);
        second = addElement(first);
        middle = addElement(first);
    });
    EXPECT_EQ(out, "First list element defined!Element defined!Element defined!");
    EXPECT_EQ(first->next, middle);
    EXPECT_EQ(middle->next, second);
    EXPECT_EQ(second->next, nullptr);
}

TEST(AddElement, OutOfMemoryEndsTheProgramWithoutWritingThroughNull)
{
    EXPECT_EXIT(
        {
            refuse_memory = true;
            addElement(nullptr);
        },
        testing::ExitedWithCode(1), "^chainthree: out of memory\n$");
    Element* first = nullptr;
    printed([&] { first = addElement(nullptr); });
    EXPECT_EXIT(
        {
            refuse_memory = true;
            addElement(first);
        },
        testing::ExitedWithCode(1), "^chainthree: out of memory\n$");
}
