// addElement, called directly, with its announcements.
#include "element.hpp"
#include "printed.hpp"

#include <gtest/gtest.h>

#include <string>

using testsupport::printed;

TEST(AddElement, BuildsTheChainOfThreeInOrder)
{
    Element* first = nullptr;
    Element* second = nullptr;
    Element* third = nullptr;
    // All three calls share one capture, so the comparison below covers the order of the
    // announcements as well as their text.
    std::string out = printed([&] {
        first = addElement(nullptr);
        second = addElement(first);
        third = addElement(second);
    });
    EXPECT_EQ(out, "First list element defined!Element defined!Element defined!");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    // Following the links from first to the closing null shows that each element went behind the
    // one before it.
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
        // Adding behind first a second time puts the new element ahead of second: the chain
        // becomes first, middle, second, although second was made earlier.
        middle = addElement(first);
    });
    EXPECT_EQ(out, "First list element defined!Element defined!Element defined!");
    EXPECT_EQ(first->next, middle);
    EXPECT_EQ(middle->next, second);
    EXPECT_EQ(second->next, nullptr);
}
