// lsort over a loaded list mixed with typed names, all in the one store of
// names: the texts in byte order, equal texts in their order, each name in
// its own bytes still.
#include "chains.hpp"
#include "namechain.hpp"
#include "screens.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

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

// Sorts the chain and expects the entries in stable byte order, each
// typed name in its own buffer still.
void expectsorted(const std::vector<Entry>& entries)
{
    std::vector<char*> typed;
    lnode* first = chain(entries, typed);
    std::vector<lnode*> elements;
    std::vector<char*> names;
    for (lnode* element = first; element != nullptr; element = element->next) {
        elements.push_back(element);
        names.push_back(element->name);
    }

    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); i++)
        order[i] = i;
    // std::string compares its bytes as unsigned values, as the byte
    // order does.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return entries[a].text < entries[b].text;
    });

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
    // A fixed seed gives the same lists on every run.
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp)
    std::mt19937 random(11);
    std::bernoulli_distribution typed(0.2);
    for (std::size_t count : {2, 3, 10, 50, 300, 20000}) {
        for (int round = 0; round < 5; round++) {
            std::vector<Entry> entries;
            for (std::size_t i = 0; i < count; i++)
                entries.push_back({randomtext(random), typed(random)});
            expectsorted(entries);
            if (HasFailure())
                return;
        }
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
