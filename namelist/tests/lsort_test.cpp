// lsort against the plain exchange sort it replaces and against a stable
// sort by strcmp, on the kinds of names that defeat a shallow sort: the
// same names in the same elements, names that compare equal in their
// order, and far fewer comparisons in any other order than the byte order.
#include "chains.hpp"
#include "namechain.hpp"
#include "screens.hpp"

#include "process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The sort as first written: L - 1 passes over the whole chain, each
// exchanging the names of neighbours that compare greater.
void bubblesort(lnode* first, int (*compare)(const char*, const char*))
{
    if (first == nullptr || first->next == nullptr)
        return;
    for (lnode* pass = first; pass->next != nullptr; pass = pass->next)
        for (lnode* element = first; element->next != nullptr; element = element->next)
            if (compare(element->name, element->next->name) > 0) {
                char* name = element->name;
                element->name = element->next->name;
                element->next->name = name;
            }
}

// Short names from few bytes, so that duplicates, prefixes, both cases,
// bytes of 0x80 and above and empty names all come up often.
std::vector<std::string> randomnames(std::mt19937& random, std::size_t count)
{
    static const char bytes[] = {'a', 'b',    'A',    'B',    'z',    'Z',   '0',
                                 ' ', '\x7f', '\x80', '\xa8', '\xe4', '\xff'};
    std::uniform_int_distribution<std::size_t> length(0, 4);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof bytes - 1);
    std::vector<std::string> names(count);
    for (std::string& name : names) {
        std::size_t n = length(random);
        for (std::size_t i = 0; i < n; i++)
            name += bytes[pick(random)];
    }
    return names;
}

// Names that share long beginnings: the eight bytes the byte order
// looks at first, one short of them and one past them, two equal leading
// bytes, and the highest byte throughout; then a short random tail.
std::vector<std::string> prefixednames(std::mt19937& random, std::size_t count)
{
    static const std::string beginnings[] = {
        "",
        "abcdefg",
        "abcdefgh",
        "abcdefghi",
        "abcdefgh\xff",
        "abcdefg\xff",
        "\xff\xff",
        "\xff\xff\xff\xff\xff\xff\xff\xff",
        "ab",
        "a",
        "\x80zyxwvutsr",
    };
    std::uniform_int_distribution<std::size_t> pick(0, std::size(beginnings) - 1);
    std::vector<std::string> tails = randomnames(random, count);
    std::vector<std::string> names;
    names.reserve(count);
    for (const std::string& tail : tails)
        names.push_back(beginnings[pick(random)] + tail);
    return names;
}

// Sorts one chain with lsort and a second over the same texts with the
// exchange sort, and expects the same buffers in the same elements.
void expectbubbleorder(std::vector<std::string> names,
                       int (*order)(const char*, const char*) = compare)
{
    lnode* sorted = chain(names);
    lnode* oracle = chain(names);
    std::vector<lnode*> before = elements(sorted);
    // Both chains point into the same texts, so equal buffers mean equal
    // positions of every single name, duplicates included.
    bubblesort(oracle, order);
    EXPECT_EQ(lsort(sorted, order), sorted);
    EXPECT_EQ(elements(sorted), before);
    EXPECT_EQ(buffers(sorted), buffers(oracle));
    release(sorted);
    release(oracle);
}

TEST(Lsort, MatchesTheExchangeSortOnRandomLists)
{
    // A fixed seed gives the same lists on every run.
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp)
    std::mt19937 random(20261220);
    for (std::size_t count = 0; count <= 40; count++) {
        for (int round = 0; round < 25; round++) {
            expectbubbleorder(randomnames(random, count));
            // One failing list says enough.
            if (HasFailure())
                return;
        }
    }
    expectbubbleorder(randomnames(random, 1000));
}

TEST(Lsort, MatchesTheExchangeSortOnNamesWithLongCommonBeginnings)
{
    // A fixed seed gives the same lists on every run.
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp)
    std::mt19937 random(8);
    for (std::size_t count = 0; count <= 40; count++) {
        for (int round = 0; round < 25; round++) {
            expectbubbleorder(prefixednames(random, count));
            if (HasFailure())
                return;
        }
    }
    expectbubbleorder(prefixednames(random, 3000));
}

TEST(Lsort, MatchesTheExchangeSortInAnyOtherOrder)
{
    // A fixed seed gives the same lists on every run.
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp)
    std::mt19937 random(9);
    for (std::size_t count = 0; count <= 40; count++) {
        expectbubbleorder(randomnames(random, count), reversed);
        expectbubbleorder(prefixednames(random, count), reversed);
        if (HasFailure())
            return;
    }
}

// Lists that put all their names in one place: all the same, all empty,
// all in one bucket of the first two bytes, each a prefix of the next, and
// every byte value first and last.
TEST(Lsort, MatchesTheExchangeSortOnLopsidedLists)
{
    std::vector<std::vector<std::string>> lists;
    lists.emplace_back(500, "Anna");
    lists.emplace_back(500, "");
    lists.emplace_back(500, "abcdefghijklmnop");
    std::vector<std::string> onebucket;
    std::vector<std::string> prefixes;
    std::vector<std::string> everybyte;
    for (int i = 0; i < 300; i++) {
        onebucket.push_back("zz" + std::to_string(i * 7919 % 300));
        prefixes.push_back(std::string(static_cast<std::size_t>(20 - i % 21), 'k'));
    }
    for (int byte = 255; byte >= 1; byte--) {
        everybyte.emplace_back(1, static_cast<char>(byte));
        everybyte.push_back("abcdefg" + std::string(1, static_cast<char>(byte)));
        everybyte.push_back("abcdefgh" + std::string(1, static_cast<char>(byte)));
        everybyte.push_back(std::string(1, static_cast<char>(byte)) + "\x01");
    }
    lists.push_back(onebucket);
    lists.push_back(prefixes);
    lists.push_back(everybyte);
    for (const auto& names : lists)
        expectbubbleorder(names);
}

// Too many names for the exchange sort: a stable sort of their places by
// their texts says where each buffer belongs.
TEST(Lsort, MatchesAStableSortOfPlacesOnAHugeBucket)
{
    // A fixed seed gives the same lists on every run.
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp)
    std::mt19937 random(12);
    // All begin with the same two bytes, with duplicates and shared longer
    // beginnings among them.
    std::vector<std::string> names;
    for (std::string& tail : randomnames(random, 100000))
        names.push_back("zz" + tail);
    for (std::string& tail : prefixednames(random, 30000))
        names.push_back("zzabcdefgh" + tail);
    std::shuffle(names.begin(), names.end(), random);
    std::vector<std::size_t> places(names.size());
    for (std::size_t i = 0; i < places.size(); i++)
        places[i] = i;
    // std::string compares its bytes as unsigned values, as the byte
    // order does.
    std::stable_sort(places.begin(), places.end(),
                     [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    lnode* first = chain(names);
    std::vector<const char*> expected;
    expected.reserve(places.size());
    for (std::size_t place : places)
        expected.push_back(names[place].data());
    EXPECT_EQ(lsort(first, compare), first);
    EXPECT_TRUE(buffers(first) == expected) << "the names are not in stable byte order";
    release(first);
}

// The stable byte order of the texts, worked out apart from lsort: strcmp
// compares bytes as unsigned values, and std::stable_sort keeps equal
// texts in their order.
std::vector<const char*> stableorder(std::vector<std::string>& names)
{
    std::vector<const char*> order;
    order.reserve(names.size());
    for (std::string& name : names)
        order.push_back(name.data());
    std::stable_sort(order.begin(), order.end(),
                     [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    return order;
}

// length bytes drawn from the given ones.
std::string drawn(std::mt19937& random, std::size_t length, const std::string& from)
{
    std::uniform_int_distribution<std::size_t> pick(0, from.size() - 1);
    std::string text;
    for (std::size_t i = 0; i < length; i++)
        text += from[pick(random)];
    return text;
}

const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

std::size_t between(std::mt19937& random, std::size_t low, std::size_t high)
{
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
}

// Every byte a name may hold: all but NUL, CR and LF.
std::string namebytes()
{
    std::string bytes;
    for (int byte = 1; byte < 256; byte++)
        if (byte != '\r' && byte != '\n')
            bytes += static_cast<char>(byte);
    return bytes;
}

// A kind of list: the name at a place of a list of count names.
struct Kind {
    const char* what;
    std::function<std::string(std::mt19937&, std::size_t place, std::size_t count)> name;
};

// Names after a shared beginning of the given length: the beginning alone,
// one more byte of few, or a tail of letters.
std::string after(std::mt19937& random, std::size_t shared)
{
    static const std::string beginning = "MaximilianAugustusFriedrichVonHohenberg";
    std::string name = beginning.substr(0, shared);
    switch (between(random, 0, 3)) {
    case 0:
        return name;
    case 1:
        return name + drawn(random, 1, "a\x80\xff");
    default:
        return name + drawn(random, between(random, 1, 31), letters);
    }
}

const Kind kinds[] = {
    {"random names of 1 to 31 letters",
     [](std::mt19937& r, std::size_t, std::size_t) {
         return drawn(r, between(r, 1, 31), letters);
     }},
    {"names sharing exactly 8 bytes",
     [](std::mt19937& r, std::size_t, std::size_t) { return after(r, 8); }},
    {"names sharing exactly 16 bytes",
     [](std::mt19937& r, std::size_t, std::size_t) { return after(r, 16); }},
    {"names sharing exactly 24 bytes",
     [](std::mt19937& r, std::size_t, std::size_t) { return after(r, 24); }},
    {"names sharing 30 bytes",
     [](std::mt19937& r, std::size_t, std::size_t) { return after(r, 30); }},
    {"equal names and, last, one that sorts first",
     [](std::mt19937&, std::size_t place, std::size_t count) {
         return place + 1 < count ? std::string("MaximilianAugustusFriedrichVonH")
                                  : std::string("A");
     }},
    {"names of 31 bytes with one first byte",
     [](std::mt19937& r, std::size_t, std::size_t) {
         return drawn(r, 1, "M") + drawn(r, 30, letters);
     }},
    {"any bytes, those of 0x80 and above too",
     [](std::mt19937& r, std::size_t, std::size_t) {
         return drawn(r, between(r, 0, 12), namebytes());
     }},
    {"empty names among short ones",
     [](std::mt19937& r, std::size_t, std::size_t) { return drawn(r, between(r, 0, 2), "ab"); }},
    {"long names of 1 to 300 bytes of two letters",
     [](std::mt19937& r, std::size_t, std::size_t) { return drawn(r, between(r, 1, 300), "ab"); }},
    {"few texts, each many times",
     [](std::mt19937& r, std::size_t, std::size_t) {
         static const std::string few[] = {"Ben", "Anna", "", "Ben\xE4", "abcdefghijklmnopq"};
         return few[between(r, 0, std::size(few) - 1)];
     }},
};

std::vector<std::string> listof(const Kind& kind, std::mt19937& random, std::size_t count)
{
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t place = 0; place < count; place++)
        names.push_back(kind.name(random, place, count));
    return names;
}

TEST(Lsort, KindsOfNamesInStableByteOrder)
{
    // A fixed seed gives the same lists on every run.
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp)
    std::mt19937 random(17);
    for (const Kind& kind : kinds) {
        for (std::size_t count : {2, 33, 1000, 30000}) {
            SCOPED_TRACE(std::string(kind.what) + ", " + std::to_string(count) + " names");
            std::vector<std::string> names = listof(kind, random, count);
            std::vector<const char*> expected = stableorder(names);
            lnode* first = chain(names);
            std::vector<lnode*> before = elements(first);
            EXPECT_EQ(lsort(first, compare), first);
            EXPECT_TRUE(elements(first) == before) << "an element moved";
            EXPECT_TRUE(buffers(first) == expected) << "the names are not in stable byte order";
            release(first);
        }
    }
}

// Through the program: each kind of list loaded, sorted with S and saved
// with X is the stable byte order of its lines.
TEST(Lsort, TobrelStoresEachKindOfListSorted)
{
    // A fixed seed gives the same lists on every run.
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp)
    std::mt19937 random(23);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        std::vector<std::string> names = listof(kind, random, 5000);
        std::string expected;
        for (const char* name : stableorder(names))
            expected += std::string(name) + "\n";
        testsupport::Result result = testsupport::run({
            .program = PROGRAM_PATH,
            .input = "S\nX\n",
            .files = {{"storage.dat", screens::lines(names)}},
        });
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(result.files["storage.dat"] == expected) << "storage.dat is not sorted";
    }
}

TEST(Lsort, MatchesTheExchangeSortOnTheExamples)
{
    const std::vector<std::vector<std::string>> lists = {
        {"b", "a", "c"},
        {"Zora", "anna"},
        {"Ben", "anna", "Carl"},
        {"Ben", "anna", "Carl", "Ann", "Ben"},
        {"Anna", "Ann", "", "Anna", "An", ""},
        {"\xE4", "z", "Z", "\x80"},
        {"Anna"},
        {},
    };
    for (const auto& names : lists)
        expectbubbleorder(names);
}

// 10,000 names take 99,980,001 comparisons in the exchange sort; a sort
// of n log n needs about 10,000 times 14. This holds for an order other
// than the byte order, which lsort sorts by comparisons. The byte order,
// which the program sorts by, goes by the names' bytes eight at a time and
// compares names only where those agree; no count of comparisons tells of
// it.
TEST(Lsort, AnyOtherOrderComparesAboutNLogNTimes)
{
    // A fixed seed gives the same lists on every run.
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp)
    std::mt19937 random(7);
    std::vector<std::string> names = randomnames(random, 10000);
    lnode* first = chain(names);
    comparisons = 0;
    lsort(first, counting);
    EXPECT_GT(comparisons, 10000 - 1);
    EXPECT_LE(comparisons, 10000 * 14);
    release(first);
}

// Through the program: a list of thousands of names, sorted with S and
// saved with X, is stored in the order of the exchange sort.
TEST(Lsort, TobrelStoresTheSortedList)
{
    // A fixed seed gives the same lists on every run.
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp)
    std::mt19937 random(31);
    std::vector<std::string> names = randomnames(random, 3000);
    std::string stored;
    // The names hold no NUL and no line end, so each is one stored line.
    for (const std::string& name : names)
        stored += name + "\n";
    lnode* oracle = chain(names);
    bubblesort(oracle, compare);
    std::string expected;
    for (const std::string& text : texts(oracle))
        expected += text + "\n";
    release(oracle);

    testsupport::Result result = testsupport::run({
        .program = PROGRAM_PATH,
        .input = "S\nX\n",
        .files = {{"storage.dat", stored}},
    });
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.files["storage.dat"], expected);
}

}  // namespace

// The sort reads a name's key bytes a chunk at a time; where fewer are
// left in the name's page, a read past its NUL would fault. Each name
// here ends up to sixteen bytes before an unreadable page, at the first bytes the
// sort keys by and, past a long shared beginning, at the ones it keys by
// later.
TEST(Lsort, NamesThatEndAtTheEndOfReadableMemory)
{
    // A fixed seed gives the same lists on every run.
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp)
    std::mt19937 random(5);
    for (const char* shared : {"", "shared beginning, then "}) {
        SCOPED_TRACE("names beginning with \"" + std::string(shared) + "\"");
        std::vector<std::unique_ptr<Guarded>> pages;
        std::vector<std::string> expected;
        lnode* first = nullptr;
        lnode* last = nullptr;
        for (std::size_t i = 0; i < 60; i++) {
            std::string text = std::string(shared) + drawn(random, between(random, 0, 12), "ab");
            std::size_t gap = i % 17;
            pages.push_back(std::make_unique<Guarded>());
            last = ladd(last, pages.back()->atend(text + std::string(gap, '\0')));
            if (first == nullptr)
                first = last;
            expected.push_back(text);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lsort(first, compare), first);
        EXPECT_TRUE(texts(first) == expected) << "the names are not in byte order";
        release(first);
    }
}
