// The chain operations on their own, above all those the menu never
// reaches (lswap, linsert) and the null arguments, and the store of names.
#include "chains.hpp"
#include "namechain.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

}  // namespace

// The element holds the very pointer it was given, not a copy of the text, so the name has to
// outlive the element.
TEST(Ladd, NullGivesAChainOfOne)
{
    char name[] = "Anna";
    lnode* added = ladd(nullptr, name);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->next, nullptr);
    EXPECT_EQ(added->name, name);
}

// The rest of the chain hangs on behind the new element: Carl goes between Anna and Ben. Adding
// after the last element, Ben, appends.
TEST(Ladd, GoesRightAfterTheGivenElement)
{
    lnode* first = chain({"Anna", "Ben"});
    lnode* added = ladd(first, const_cast<char*>("Carl"));
    EXPECT_EQ(first->next, added);
    EXPECT_EQ(texts(first), (Names{"Anna", "Carl", "Ben"}));
    ladd(added->next, const_cast<char*>("Dora"));
    EXPECT_EQ(texts(first), (Names{"Anna", "Carl", "Ben", "Dora"}));
}

// lremove does not know the predecessor, so the caller has to store the returned successor in the
// predecessor's link, as the A, B, C chain does.
TEST(Lremove, GivesTheSuccessorAndLeavesTheName)
{
    EXPECT_EQ(lremove(nullptr), nullptr);

    // A local array as the name shows that lremove leaves names alone: it was never allocated, so
    // it could not be freed.
    char name[] = "Ben";
    lnode* first = chain({"Anna"});
    lnode* second = ladd(first, name);
    EXPECT_EQ(lremove(second), nullptr);
    EXPECT_STREQ(name, "Ben");

    lnode* head = chain({"A", "B", "C"});
    // Taken before the removal, since the removed element must not be read afterwards.
    lnode* successor = head->next->next;
    head->next = lremove(head->next);
    EXPECT_EQ(head->next, successor);
    EXPECT_EQ(texts(head), (Names{"A", "C"}));
}

// An element without a successor has nothing to change places with. lswap then prints the refusal,
// hands back its argument and leaves the links alone.
TEST(Lswap, RefusesNullAndTheLastElement)
{
    const std::string refusal =
        "Tried to spaw but it wouldn't work due to the list's end being so close!\n";
    lnode* result = chain({"x"});
    EXPECT_EQ(printed([] { EXPECT_EQ(lswap(nullptr), nullptr); }), refusal);
    EXPECT_EQ(printed([&] { EXPECT_EQ(lswap(result), result); }), refusal);
    EXPECT_EQ(result->next, nullptr);
}

// The elements themselves are relinked, where lsort moves names between elements that stay put.
// The result is the element now in front.
TEST(Lswap, ExchangesAnElementWithItsSuccessor)
{
    lnode* first = chain({"Anna", "Ben"});
    lnode* second = first->next;
    lnode* swapped = nullptr;
    EXPECT_EQ(printed([&] { swapped = lswap(first); }), "");
    EXPECT_EQ(swapped, second);
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(first->next, nullptr);

    // In the middle of a chain the caller relinks the predecessor.
    lnode* head = chain({"A", "B", "C", "D"});
    // Without this assignment A would still point to B, which now leads to D, and C would drop out
    // of the chain.
    head->next = lswap(head->next);
    EXPECT_EQ(texts(head), (Names{"A", "C", "B", "D"}));
}

// lget moves position - 1 times but stops at the last element, so it returns null only for a null
// chain. Each move prints a number counting down from position - 1 and the name being left.
TEST(Lget, WalksAndPrintsEachStep)
{
    lnode* first = chain({"Anna", "Ben", "Carl", "Dora"});
    struct Case {
        std::uint32_t position;
        const char* reached;
        std::string output;
    };
    // Position 3 prints 2 at Anna and 1 at Ben, then gives Carl. Position 0 must stay at Anna like
    // 1: the type is unsigned, and 0 - 1 would wrap round and walk to the end. Position 9 runs out
    // of elements after three moves, at Dora.
    const Case cases[] = {
        {0, "Anna", " --- Getting element 0 ---\n"},
        {1, "Anna", " --- Getting element 1 ---\n"},
        {3, "Carl", " --- Getting element 3 ---\n2) Anna\n1) Ben\n"},
        {4, "Dora", " --- Getting element 4 ---\n3) Anna\n2) Ben\n1) Carl\n"},
        {9, "Dora", " --- Getting element 9 ---\n8) Anna\n7) Ben\n6) Carl\n"},
    };
    for (const Case& c : cases) {
        lnode* reached = nullptr;
        EXPECT_EQ(printed([&] { reached = lget(first, c.position); }), c.output)
            << "position " << c.position;
        ASSERT_NE(reached, nullptr);
        EXPECT_STREQ(reached->name, c.reached);
    }
    // Starts as non-null, so the null checked below has to come from lget.
    lnode* reached = first;
    EXPECT_EQ(printed([&] { reached = lget(nullptr, 5); }), " --- Getting element 5 ---\n");
    EXPECT_EQ(reached, nullptr);
}

// The exact difference is checked, where strcmp promises only the sign.
TEST(Compare, IsTheDifferenceOfTheFirstDifferingBytes)
{
    EXPECT_EQ(compare("Anna", "Anna"), 0);
    EXPECT_EQ(compare("", ""), 0);
    // The shorter name ends in NUL, so the difference is 0 - 'a', which is -97.
    EXPECT_EQ(compare("Ann", "Anna"), -'a');
    EXPECT_EQ(compare("Anna", "Ann"), 'a');
    EXPECT_EQ(compare("Zora", "anna"), 'Z' - 'a');
    // Bytes count as unsigned: 228 - 122 gives 106. As a signed char 0xE4 would be -28 and sort
    // before the letters.
    EXPECT_EQ(compare("\xE4", "z"), 0xE4 - 'z');
}

// The first element and its link stay the same while the names move. Sorting with counting takes
// the path by comparisons, sorting with compare the byte order.
TEST(Lsort, SortsNamesInPlace)
{
    lnode* first = chain({"b", "a", "c"});
    lnode* second = first->next;
    comparisons = 0;
    EXPECT_EQ(lsort(first, counting), first);
    EXPECT_EQ(texts(first), (Names{"a", "b", "c"}));
    EXPECT_EQ(first->next, second);

    lnode* mixed = chain({"Zora", "anna"});
    // 'Z' is 90 and 'a' is 97, so Zora stays first; an order that ignored case would exchange the
    // two.
    char* zora = mixed->name;
    lsort(mixed, compare);
    EXPECT_EQ(mixed->name, zora);

    lnode* more = chain({"Ben", "anna", "Carl", "Ann", "Ben"});
    lsort(more, compare);
    EXPECT_EQ(texts(more), (Names{"Ann", "Ben", "Ben", "Carl", "anna"}));
}

TEST(Lsort, LeavesShortChainsWithoutComparing)
{
    // The counter is shared with the other tests, so it has to start from 0 here.
    comparisons = 0;
    EXPECT_EQ(lsort(nullptr, counting), nullptr);
    lnode* one = chain({"Anna"});
    EXPECT_EQ(lsort(one, counting), one);
    EXPECT_EQ(comparisons, 0);
}

// The end of the second chain is found by walking it, with one "!" line per move: X to Y and Y to
// Z make two. Z is then linked to B, the old successor of A.
TEST(Linsert, SplicesTheSecondChainAfterTheElement)
{
    lnode* list = chain({"A", "B"});
    lnode* second = chain({"X", "Y", "Z"});
    lnode* joined = nullptr;
    EXPECT_EQ(printed([&] { joined = linsert(list, second); }), "!\n!\n");
    EXPECT_EQ(joined, list);
    EXPECT_EQ(texts(list), (Names{"A", "X", "Y", "Z", "B"}));
}

// With one side null the other comes back unchanged and no walk is printed, even though the second
// chain has two elements.
TEST(Linsert, NullOnEitherSide)
{
    lnode* second = chain({"X", "Y"});
    lnode* joined = nullptr;
    EXPECT_EQ(printed([&] { joined = linsert(nullptr, second); }), "");
    EXPECT_EQ(joined, second);
    lnode* list = chain({"A"});
    EXPECT_EQ(printed([&] { joined = linsert(list, nullptr); }), "");
    EXPECT_EQ(joined, list);
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(printed([&] { joined = linsert(nullptr, nullptr); }), "");
    EXPECT_EQ(joined, nullptr);
}

TEST(Showlist, PrintsTheFrameAndQuotedNames)
{
    // Not 0 at the start, so the 0 expected below has to come from showlist.
    int result = -1;
    EXPECT_EQ(printed([&] { result = showlist(nullptr); }),
              " --- Content of list ---\n --- End ---\n");
    EXPECT_EQ(result, 0);
    lnode* first = chain({"Anna", "", "Ben Smith"});
    EXPECT_EQ(printed([&] { result = showlist(first); }),
              " --- Content of list ---\n1) 'Anna'\n2) ''\n3) 'Ben Smith'\n --- End ---\n");
    EXPECT_EQ(result, 0);
}

TEST(Storename, CopiesTheTextIntoTheStore)
{
    // The last text is 3 << 20, or 3,145,728 bytes long, to show that the store takes a single
    // name of that size too.
    const std::string texts[] = {"Anna", "", "\xE4\xFF", std::string(31, 'x'),
                                 std::string(3 << 20, 'y')};
    std::vector<char*> stored;
    for (const std::string& text : texts) {
        char* name = storename(text.c_str());
        ASSERT_NE(name, nullptr);
        EXPECT_NE(name, text.c_str());
        stored.push_back(name);
    }
    // Read back only after the last text is stored, so that a later name written over an earlier
    // one would show.
    for (std::size_t i = 0; i < stored.size(); i++)
        EXPECT_EQ(std::string(stored[i]), texts[i]) << "name " << i;
}

// The store gives bytes back from its end only; releasing an older name leaves its text in place.
TEST(Releasename, OnlyTheNameStoredLastGivesItsBytesBack)
{
    char* kept = storename("Anna");
    char* last = storename("Ben");
    releasename(last);
    char* again = storename("Carl");
    EXPECT_EQ(again, last) << "the bytes of the name stored last were not taken back";
    // Carl was stored last by now, so this release must change nothing: Dora gets a new place and
    // "Anna" can still be read.
    releasename(kept);
    char* after = storename("Dora");
    EXPECT_NE(after, kept) << "an older name's bytes were given out again";
    EXPECT_STREQ(kept, "Anna");
    EXPECT_STREQ(again, "Carl");
    EXPECT_STREQ(after, "Dora");
}
