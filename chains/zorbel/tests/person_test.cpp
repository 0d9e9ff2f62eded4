// The person chain operations, called directly, with their commentary.
#include "person.hpp"
#include "printed.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

using testsupport::printed;

namespace {

// Read by __wrap_malloc for each request. It is raised only around a single addPerson call and
// lowered right after, so building chains and checking results still get memory.
bool refuse_memory = false;

// What the platform's formatted print makes of a pointer.
std::string pointer(const void* p)
{
    char text[64];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

// Builds the chain of the given names quietly; returns its first element.
Person* chain(std::initializer_list<const char*> names)
{
    Person* first = nullptr;
    Person* last = nullptr;
    printed([&] {
        for (const char* name : names) {
            // The first call passes null and so starts the chain; each later one passes the
            // element just added, which keeps the order of the list. This needs refuse_memory to
            // be false: a null result would make the next name start a second chain.
            last = addPerson(last, name);
            if (first == nullptr)
                first = last;
        }
    });
    return first;
}

// Joins the names from the given element to the end, each followed by a comma, so one comparison
// checks order, length and the closing null link: A, B and Carl give "A,B,Carl,", and null gives
// an empty string.
std::string names(const Person* from)
{
    std::string text;
    for (; from != nullptr; from = from->next)
        text += std::string(from->name) + ",";
    return text;
}

}  // namespace

// Lets a test make the allocator come back empty-handed: the build links
// these tests with --wrap=malloc, so the chain's requests come here first.
// The linker gives the two names; they are reserved to it.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" void* __real_malloc(std::size_t size);
extern "C" void* __wrap_malloc(std::size_t size)
{
    // Only requests of exactly the size of a Person are refused, so requests of other sizes made
    // while the flag is up, such as for captured output, still succeed.
    if (refuse_memory && size == sizeof(Person))
        return nullptr;
    return __real_malloc(size);
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

TEST(AddPerson, NullStartsAChainOfOne)
{
    Person* anna = nullptr;
    std::string out = printed([&] { anna = addPerson(nullptr, "Anna"); });
    EXPECT_EQ(out, "addPerson, " + pointer(nullptr) + " Anna\nFirst list element defined!\n");
    ASSERT_NE(anna, nullptr);
    EXPECT_STREQ(anna->name, "Anna");
    EXPECT_EQ(anna->next, nullptr);
}

TEST(AddPerson, GoesDirectlyBehindTheElement)
{
    Person* a = chain({"A", "B"});
    // Taken before the insertion, because afterwards a->next is Carl and B can only be reached
    // through him.
    Person* b = a->next;
    Person* carl = nullptr;
    std::string out = printed([&] { carl = addPerson(a, "Carl"); });
    EXPECT_EQ(out, "addPerson, " + pointer(a) + " Carl\nElement defined!\n");
    ASSERT_NE(carl, nullptr);
    EXPECT_EQ(a->next, carl);
    EXPECT_EQ(carl->next, b);
    EXPECT_EQ(names(a), "A,Carl,B,");
}

TEST(AddPerson, OnTheLastElementAppends)
{
    Person* a = chain({"A", "B"});
    Person* b = a->next;
    Person* carl = nullptr;
    printed([&] { carl = addPerson(b, "Carl"); });
    EXPECT_EQ(b->next, carl);
    // The new element takes over the old link of the one before it, which is null at the end, so
    // appending needs no branch of its own in addPerson.
    EXPECT_EQ(carl->next, nullptr);
    EXPECT_EQ(names(a), "A,B,Carl,");
}

TEST(AddPerson, CopiesTheName)
{
    char buffer[24] = "Anna";
    Person* anna = chain({buffer});
    // Overwriting the caller's buffer after the call would show through if the element referred to
    // it instead of holding its own characters.
    std::strcpy(buffer, "Bert");
    EXPECT_STREQ(anna->name, "Anna");
}

TEST(AddPerson, KeepsTwentyThreeCharactersAndCutsTheRest)
{
    // A to W is 23 letters, the longest name that fits: the terminator takes the last of the 24
    // bytes.
    Person* whole = chain({"ABCDEFGHIJKLMNOPQRSTUVW"});
    EXPECT_STREQ(whole->name, "ABCDEFGHIJKLMNOPQRSTUVW");

    Person* cut = nullptr;
    // Thirty characters go in. The commentary shows all of them because addPerson prints its
    // argument before copying; only the stored name is cut.
    std::string out = printed([&] { cut = addPerson(nullptr, "ABCDEFGHIJKLMNOPQRSTUVW1234567"); });
    EXPECT_EQ(out, "addPerson, " + pointer(nullptr) +
                       " ABCDEFGHIJKLMNOPQRSTUVW1234567\nFirst list element defined!\n");
    EXPECT_STREQ(cut->name, "ABCDEFGHIJKLMNOPQRSTUVW");
}

// The caller reports a person that could not be had; the chain stays as
// it was, and nothing is written through the null pointer.
TEST(AddPerson, OutOfMemoryReturnsNullAndLeavesTheChainAsItWas)
{
    Person* a = chain({"A", "B"});
    Person* b = a->next;
    struct Case {
        const char* what;
        Person* after;
        std::string out;
    };
    // The expected texts are the same as for a successful call, since addPerson writes both lines
    // before it asks for memory. Failure shows only in the returned null.
    const Case cases[] = {
        {"a chain of its own", nullptr,
         "addPerson, " + pointer(nullptr) + " Anna\nFirst list element defined!\n"},
        {"behind the first", a, "addPerson, " + pointer(a) + " Anna\nElement defined!\n"},
        {"behind the last", b, "addPerson, " + pointer(b) + " Anna\nElement defined!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as a non-null pointer, so the null expected below can only come from the call.
        Person* added = a;
        refuse_memory = true;
        std::string out = printed([&] { added = addPerson(c.after, "Anna"); });
        refuse_memory = false;
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(added, nullptr);
        // All cases share this one chain, so a link changed by a failed insertion would show here.
        EXPECT_EQ(names(a), "A,B,");
    }
}

TEST(DeletePerson, NullWritesItsRefusalAndReturnsNull)
{
    Person* result = chain({"A"});
    std::string out = printed([&] { result = deletePerson(nullptr); });
    EXPECT_EQ(out,
              "Trying to delete first element of an empty list or NULL element! returning arg\n");
    EXPECT_EQ(result, nullptr);
}

TEST(DeletePerson, ReturnsTheSuccessor)
{
    Person* a = chain({"A", "B"});
    // Saved before the deletion: a is freed by the call, so its next field must not be read
    // afterwards, and the remaining chain is checked from b.
    Person* b = a->next;
    Person* result = nullptr;
    std::string out = printed([&] { result = deletePerson(a); });
    EXPECT_EQ(out, "Element deleted and freed!\n");
    EXPECT_EQ(result, b);
    EXPECT_EQ(names(b), "B,");
}

TEST(DeletePerson, OfTheOnlyElementReturnsNull)
{
    Person* a = chain({"A"});
    Person* result = a;
    std::string out = printed([&] { result = deletePerson(a); });
    EXPECT_EQ(out, "Element deleted and freed!\n");
    EXPECT_EQ(result, nullptr);
}

TEST(SwapPerson, NullAndTheLastElementAreRefused)
{
    const std::string refusal = "Trying to swap the list's last element! No action taken\n";
    // Any element will do here; it only makes result differ from the null that swapPerson must
    // hand back.
    Person* result = chain({"X"});
    EXPECT_EQ(printed([&] { result = swapPerson(nullptr); }), refusal);
    EXPECT_EQ(result, nullptr);

    Person* a = chain({"A", "B"});
    Person* b = a->next;
    EXPECT_EQ(printed([&] { result = swapPerson(b); }), refusal);
    EXPECT_EQ(result, b);
    EXPECT_EQ(names(a), "A,B,");
}

TEST(SwapPerson, ExchangesTheElementWithItsSuccessor)
{
    Person* a = chain({"A", "B", "C"});
    Person* b = a->next;
    Person* c = b->next;
    Person* result = nullptr;
    EXPECT_EQ(printed([&] { result = swapPerson(a); }), "Elements swaped!\n");
    EXPECT_EQ(result, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->next, c);
    // Read from the returned element, now in front; from a the walk would give only "A,C,".
    // swapPerson relinks just the two elements, so a caller swapping further down a chain must
    // point the preceding element at the result itself.
    EXPECT_EQ(names(result), "B,A,C,");
}

TEST(ShowList, PrintsEachNameAndABlankThenTheLineEnd)
{
    EXPECT_EQ(printed([] { ShowList(nullptr); }), "\n");
    Person* anna = chain({"Anna", "Bert"});
    EXPECT_EQ(printed([&] { ShowList(anna); }), "Anna Bert \n");
    // Printing begins at the element passed, not at the start of its chain.
    EXPECT_EQ(printed([&] { ShowList(anna->next); }), "Bert \n");
}

TEST(GetElement, WalksAndTellsTheStepsStillToGo)
{
    Person* a = chain({"A", "B", "C"});
    Person* c = a->next->next;
    Person* single = chain({"S"});
    struct Case {
        const char* name;
        Person* from;
        std::int32_t count;
        Person* expected;
        std::string out;
    };
    // Each line shows the count before the step is taken. With 5 on three elements, A prints 5, B
    // prints 4 and C prints 3, then the walk ends because C has no successor. The largest count on
    // a single element therefore ends after one line, and zero or negative counts return the start
    // without printing. The smallest count is written as a subtraction because 2147483648 does not
    // fit a 32-bit int.
    const Case cases[] = {
        {"two steps", a, 2, c, "getElement .. 2\ngetElement .. 1\n"},
        {"past the end stops at the last", a, 5, c,
         "getElement .. 5\ngetElement .. 4\ngetElement .. 3\n"},
        {"one element", single, 1, single, "getElement .. 1\n"},
        {"from the last element", c, 2, c, "getElement .. 2\n"},
        {"largest count", single, 2147483647, single, "getElement .. 2147483647\n"},
        {"zero", a, 0, a, ""},
        {"negative", a, -4, a, ""},
        {"smallest count", a, -2147483647 - 1, a, ""},
        {"null", nullptr, 3, nullptr, ""},
    };
    for (const Case& k : cases) {
        Person* result = a;
        std::string out = printed([&] { result = getElement(k.from, k.count); });
        EXPECT_EQ(out, k.out) << k.name;
        EXPECT_EQ(result, k.expected) << k.name;
    }
    // The walks only read links, so the chain shared by the cases must come out unchanged.
    EXPECT_EQ(names(a), "A,B,C,");
}
