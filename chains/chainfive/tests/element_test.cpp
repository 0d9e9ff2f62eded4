// The numbered chain operations, called directly, for the cases the
// program's fixed run does not reach.
#include "element.hpp"
#include "printed.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

using testsupport::printed;

namespace {

// Builds the chain of the given numbers quietly; returns its first element.
Element* chain(std::initializer_list<std::int32_t> numbers)
{
    // An empty list of numbers leaves this null, so the caller gets the empty chain.
    Element* first = nullptr;
    Element* last = nullptr;
    printed([&] {
        // The first addElement gets null and starts the chain; each later one goes behind the
        // element just returned, which keeps the numbers in the order given. For {1, 3}, 3 is
        // added behind 1.
        for (std::int32_t number : numbers) {
            last = addElement(last, number);
            if (first == nullptr)
                first = last;
        }
    });
    return first;
}

// Puts a comma behind each number, the last included: a chain of 1, 2, 3 gives "1,2,3," and null
// gives an empty string. The walk ends only at a null link.
std::string numbers(const Element* from)
{
    std::string text;
    for (; from != nullptr; from = from->next)
        text += std::to_string(from->number) + ",";
    return text;
}

}  // namespace

TEST(AddElement, NullStartsAChainOfOne)
{
    Element* element = nullptr;
    EXPECT_EQ(printed([&] { element = addElement(nullptr, 7); }), "First list element defined!\n");
    // Stops the test here on a null element, before the lines below read through it.
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->number, 7);
    EXPECT_EQ(element->next, nullptr);
}

TEST(AddElement, InsertsBetweenAnElementAndItsSuccessor)
{
    Element* one = chain({1, 3});
    // Kept before the insertion, because afterwards one->next is the new element and the old
    // successor could not be compared.
    Element* three = one->next;
    Element* two = nullptr;
    EXPECT_EQ(printed([&] { two = addElement(one, 2); }), "Element defined!\n");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->number, 2);
    EXPECT_EQ(one->next, two);
    EXPECT_EQ(two->next, three);
    EXPECT_EQ(numbers(one), "1,2,3,");
}

TEST(DeleteElement, NullWritesItsRefusalAndReturnsNull)
{
    // Starts as a real element, so the null expected below can only come from the call.
    Element* result = chain({1});
    EXPECT_EQ(printed([&] { result = deleteElement(nullptr); }),
              "Trying to delete first element of an empty list or NULL element! returning arg\n");
    EXPECT_EQ(result, nullptr);
}

TEST(DeleteElement, OfTheLastElementReturnsNull)
{
    Element* one = chain({1, 2});
    Element* result = one;
    // The call gets only the element to delete, not its predecessor, so just the returned
    // successor is checked and the chain is not walked from one again.
    EXPECT_EQ(printed([&] { result = deleteElement(one->next); }), "Element deleted and freed!\n");
    EXPECT_EQ(result, nullptr);
}

TEST(SwapElement, NullAndTheLastElementAreRefused)
{
    const std::string refusal = "Trying to swap the list's last element! No action taken\n";
    Element* result = chain({9});
    EXPECT_EQ(printed([&] { result = swapElement(nullptr); }), refusal);
    EXPECT_EQ(result, nullptr);

    Element* one = chain({1, 2});
    Element* two = one->next;
    EXPECT_EQ(printed([&] { result = swapElement(two); }), refusal);
    EXPECT_EQ(result, two);
    EXPECT_EQ(numbers(one), "1,2,");
}

TEST(SwapElement, ExchangesInsideALongerChain)
{
    Element* one = chain({1, 2, 3, 4});
    Element* two = one->next;
    Element* three = two->next;
    Element* result = nullptr;
    EXPECT_EQ(printed([&] { result = swapElement(two); }), "Elements swaped!\n");
    EXPECT_EQ(result, three);
    // The predecessor still points to the old first of the pair; the
    // caller stores the result there.
    EXPECT_EQ(one->next, two);
    // Until this store a walk from one would give 1,2,4: the swap has already linked 3 to 2 and 2
    // to 4, and nothing before 3 leads to it.
    one->next = result;
    EXPECT_EQ(numbers(one), "1,3,2,4,");
}

TEST(PrintList, WritesEachNumberAndABlankThenTheLineEnd)
{
    struct Case {
        const char* name;
        Element* from;
        std::string out;
    };
    // The smallest number is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit
    // int, and the minus sign is applied only after the literal is read.
    const Case cases[] = {
        {"null", nullptr, "\n"},
        {"one", chain({5}), "5 \n"},
        {"negative numbers keep their sign", chain({-7, 0, 12}), "-7 0 12 \n"},
        {"the ends of the range", chain({-2147483647 - 1, 2147483647}),
         "-2147483648 2147483647 \n"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(printed([&] { printList(k.from); }), k.out) << k.name;
}
