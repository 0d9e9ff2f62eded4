// lsort over a loaded list mixed with typed names, all in the one store of
// names: the texts in byte order, equal texts in their order, each name in
// its own bytes still; and then laid out in the store one after the other
// in their new order, where the chain holds every name of the store.
#include "chains.hpp"
#include "namechain.hpp"
#include "screens.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

struct Entry {
    std::string text;
    bool typed;
};

// A chain of the entries: the loaded ones from a file of their lines, the
// typed ones stored as the menu stores them, put in at their place.
lnode* chain(const std::vector<Entry>& entries, std::vector<char*>& typed)
{
    std::vector<std::string> file;
    for (const Entry& entry : entries)
        if (!entry.typed)
            file.push_back(entry.text);
    lnode* loaded = load(screens::lines(file));
    lnode* first = nullptr;
    lnode* last = nullptr;
    for (const Entry& entry : entries) {
        lnode* element = nullptr;
        if (entry.typed) {
            char* name = storename(entry.text.c_str());
            typed.push_back(name);
            element = ladd(nullptr, name);
        } else {
            element = loaded;
            loaded = loaded->next;
        }
        element->next = nullptr;
        if (last != nullptr)
            last->next = element;
        else
            first = element;
        last = element;
    }
    return first;
}

// The places of the entries in stable byte order.
std::vector<std::size_t> stableorder(const std::vector<Entry>& entries)
{
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); i++)
        order[i] = i;
    // std::string compares its bytes as unsigned values, as the byte
    // order does.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return entries[a].text < entries[b].text;
    });
    return order;
}

// Sorts the chain and expects the entries in stable byte order, each
// name in its own buffer still: a name of the store outside the chain
// keeps the sort from laying the names out.
void expectsorted(const std::vector<Entry>& entries)
{
    std::vector<char*> typed;
    lnode* first = chain(entries, typed);
    char* outside = storename("outside");
    std::vector<lnode*> elements;
    std::vector<char*> names;
    for (lnode* element = first; element != nullptr; element = element->next) {
        elements.push_back(element);
        names.push_back(element->name);
    }
    std::vector<std::size_t> order = stableorder(entries);

    EXPECT_EQ(lsort(first, compare), first);
    std::size_t i = 0;
    for (lnode* element = first; element != nullptr; element = element->next, i++) {
        ASSERT_LT(i, order.size());
        EXPECT_EQ(element, elements[i]) << "an element moved";
        EXPECT_EQ(element->name, names[order[i]])
            << "not the name in stable byte order, place " << i;
        ASSERT_EQ(std::string(element->name), entries[order[i]].text) << "place " << i;
    }
    EXPECT_EQ(i, entries.size());

    // Sorted again, nothing changes but where the loaded names lie.
    std::vector<std::string> once;
    for (lnode* element = first; element != nullptr; element = element->next)
        once.emplace_back(element->name);
    EXPECT_EQ(lsort(first, compare), first);
    std::vector<std::string> twice;
    for (lnode* element = first; element != nullptr; element = element->next)
        twice.emplace_back(element->name);
    EXPECT_EQ(twice, once);
    releasename(outside);
    releasenames(first);
}

// Sorts the chain and lays it out, and expects the entries in stable byte
// order, each name right after the one before it, and the store going on
// after them.
void expectlaidout(const std::vector<Entry>& entries)
{
    std::vector<char*> typed;
    lnode* first = chain(entries, typed);
    std::vector<lnode*> before;
    for (lnode* element = first; element != nullptr; element = element->next)
        before.push_back(element);
    std::vector<std::size_t> order = stableorder(entries);

    ASSERT_EQ(lsort(first, compare), first);
    std::vector<std::string> expected;
    expected.reserve(order.size());
    for (std::size_t place : order)
        expected.push_back(entries[place].text);
    EXPECT_EQ(texts(first), expected);
    EXPECT_EQ(elements(first), before) << "an element moved";
    for (lnode* element = first; element->next != nullptr; element = element->next)
        ASSERT_EQ(element->next->name, element->name + std::strlen(element->name) + 1)
            << "not laid out in order after " << element->name;

    // A name typed afterwards goes into the store, and given up it gives
    // its bytes back.
    char* typedname = storename("Zed");
    ASSERT_NE(typedname, nullptr);
    EXPECT_STREQ(typedname, "Zed");
    EXPECT_EQ(texts(first), expected) << "the typed name took a laid-out name's bytes";
    releasename(typedname);
    EXPECT_EQ(storename("Ann"), typedname);
    releasename(typedname);
    releasenames(first);
}

std::string randomtext(std::mt19937& random)
{
    static const std::string beginnings[] = {"", "abcdefgh", "abcdefg", "Zed", "\xff\xff", "a"};
    static const char bytes[] = {'a', 'b', 'Z', ' ', '\x7f', '\x80', '\xe4', '\xff'};
    std::uniform_int_distribution<std::size_t> beginning(0, std::size(beginnings) - 1);
    std::uniform_int_distribution<std::size_t> length(0, 5);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof bytes - 1);
    std::string text = beginnings[beginning(random)];
    for (std::size_t n = length(random); n > 0; n--)
        text.push_back(bytes[pick(random)]);
    return text;
}

// Random mixes of loaded and typed names, a fifth typed, of a few lengths,
// each given to the expectation until one fails.
void onrandommixes(unsigned seed, void (*expect)(const std::vector<Entry>&))
{
    // A fixed seed gives the same lists on every run.
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp)
    std::mt19937 random(seed);
    std::bernoulli_distribution typed(0.2);
    for (std::size_t count : {2, 3, 10, 50, 300, 20000}) {
        for (int round = 0; round < 5; round++) {
            std::vector<Entry> entries;
            for (std::size_t i = 0; i < count; i++)
                entries.push_back({randomtext(random), typed(random)});
            expect(entries);
            // One failing list says enough.
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

}  // namespace

TEST(SortLoaded, LoadedAndTypedNamesInByteOrder)
{
    expectsorted({{"Ben", false},
                  {"anna", true},
                  {"Carl", false},
                  {"", false},
                  {"Ben", true},
                  {"Ann", false},
                  {"\xE4", true},
                  {"Ben", false}});
    expectsorted({{"b", false}, {"a", false}});
    expectsorted({{"same", false}, {"same", true}, {"same", false}, {"same", true}});
}

TEST(SortLoaded, MatchesAStableSortOnRandomMixes)
{
    onrandommixes(11, expectsorted);
}

TEST(SortLoaded, LaidOutInStableByteOrder)
{
    onrandommixes(12, expectlaidout);
    if (HasFailure())
        return;
    // Names of the lengths the store copies by chunks and beyond, and an
    // empty one, with enough short names that all fit where the sort
    // worked.
    std::vector<Entry> entries;
    for (std::size_t length : {15, 16, 17, 31, 32, 33, 63, 64, 65, 300, 0})
        entries.push_back({std::string(length, static_cast<char>('a' + length % 26)), false});
    for (int i = 0; i < 30; i++)
        entries.push_back({std::string(1, static_cast<char>('A' + i % 26)), i % 3 == 0});
    expectlaidout(entries);
}

// Names longer than the sort's work go on in blocks of their own.
TEST(SortLoaded, NamesLongerThanTheWorkAreLaidOutBeyondIt)
{
    std::vector<std::string> owned;
    owned.reserve(20);
    for (int i = 0; i < 20; i++)
        owned.push_back(std::string(100, static_cast<char>('t' - i)));
    lnode* first = load(screens::lines(owned));
    const std::vector<const char*> loaded = buffers(first);
    ASSERT_EQ(lsort(first, compare), first);
    std::vector<std::string> expected = owned;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(texts(first), expected);
    for (const char* name : buffers(first))
        for (const char* before : loaded)
            EXPECT_NE(name, before) << "a name was not laid out";
    releasenames(first);
}

// Names that are not all the store's stay where they are: the layout
// would give up what they point into, or what another chain does.
TEST(SortLoaded, NamesFromElsewhereStayWhereTheyAre)
{
    std::vector<std::string> owned = {"Carl", "Anna", "Ben"};
    lnode* first = chain(owned);
    ASSERT_EQ(lsort(first, compare), first);
    EXPECT_EQ(buffers(first),
              (std::vector<const char*>{owned[1].data(), owned[2].data(), owned[0].data()}));
    release(first);
    // Loaded names and one that is not the store's.
    lnode* mixed = load("Ben\nAnna\n");
    char* carl = owned[0].data();
    ladd(mixed->next, carl);
    std::vector<const char*> names = buffers(mixed);
    ASSERT_EQ(lsort(mixed, compare), mixed);
    EXPECT_EQ(buffers(mixed), (std::vector<const char*>{names[1], names[0], carl}));
    release(mixed);
    releasename(const_cast<char*>(names[1]));
    releasename(const_cast<char*>(names[0]));
}

// Two names work in 64 bytes: a name that takes just the bytes left after
// the first goes right after it, one a byte longer goes elsewhere.
TEST(SortLoaded, ANameThatFillsTheWorkExactlyStaysInIt)
{
    struct Case {
        std::size_t second;
        bool after;
    };
    const Case cases[] = {{30, true}, {31, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("a second name of " + std::to_string(c.second) + " bytes");
        std::vector<std::string> owned = {std::string(c.second, 'b'), std::string(32, 'a')};
        lnode* first = load(screens::lines(owned));
        ASSERT_EQ(lsort(first, compare), first);
        EXPECT_EQ(texts(first),
                  (std::vector<std::string>{std::string(32, 'a'), std::string(c.second, 'b')}));
        EXPECT_EQ(first->next->name == first->name + 33, c.after);
        releasenames(first);
    }
}

TEST(SortLoaded, AnotherLoadedListStaysAsItWas)
{
    std::string file;
    for (int i = 0; i < 5000; i++) {
        file += 'n';
        file += std::to_string(i * 7919 % 5000);
        file += '\n';
    }
    lnode* sorted = load(file);
    lnode* other = load(file);
    EXPECT_EQ(lsort(sorted, compare), sorted);
    std::string kept;
    for (lnode* element = other; element != nullptr; element = element->next)
        kept += std::string(element->name) + "\n";
    EXPECT_TRUE(kept == file) << "the other list changed";
    releasenames(sorted);
    kept.clear();
    for (lnode* element = other; element != nullptr; element = element->next)
        kept += std::string(element->name) + "\n";
    EXPECT_TRUE(kept == file) << "the other list changed when the sorted one was released";
    releasenames(other);
}

// The sort worked in more memory than short names take once it has laid
// them out there: the pages past the names are given back, so that the
// next sort of the session has them to work in.
TEST(SortLoaded, ThePagesPastTheLaidOutNamesAreGivenBack)
{
    // 200,000 names of one byte take 400,000 bytes; the sort's keyed names
    // took 3,200,000.
    std::string file;
    for (int i = 0; i < 200000; i++) {
        file += static_cast<char>('a' + i * 7 % 26);
        file += '\n';
    }
    lnode* first = load(file);
    ASSERT_EQ(lsort(first, compare), first);
    lnode* last = first;
    while (last->next != nullptr)
        last = last->next;
    EXPECT_STREQ(first->name, "a");
    EXPECT_STREQ(last->name, "z");

    // From the second page past the last name on, for 2 MiB: pages the
    // keyed names filled.
    EXPECT_EQ(residentafter(last->name, 2 * mebibyte), 0U) << "pages past the names";
    releasenames(first);
}

// Names that would not fit twice into the memory a sort may take are
// sorted where they are. Their bytes stay in the store, where they would
// keep the names of a later layout in this process from fitting: this
// test comes last.
TEST(SortLoaded, NamesTooLargeToHoldTwiceStayWhereTheyWere)
{
    std::string file;
    for (int i = 0; i < 64; i++)
        file += std::string(std::size_t{1} << 18, static_cast<char>('z' - i % 26)) + "\n";
    lnode* first = load(file);
    std::vector<const char*> names = buffers(first);
    ASSERT_EQ(lsort(first, compare), first);
    std::vector<const char*> sorted = buffers(first);
    for (std::size_t i = 1; i < sorted.size(); i++)
        EXPECT_LE(std::strcmp(sorted[i - 1], sorted[i]), 0);
    std::sort(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, names) << "names moved";
    releasenames(first);
}
