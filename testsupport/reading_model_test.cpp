// What the random-dialogue models stand on: the C library's reads through a
// memory stream, and a generator that repeats itself for a seed.
#include "reading_model.hpp"
#include "rng.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

using namespace testsupport;

namespace {

TEST(LibraryInput, NumbersSaturateAndClampTo32Bits)
{
    LibraryInput in("99999999999999999999999 -0x8000000000000000000 0xFFFFFFFF -2147483649");
    EXPECT_EQ(in.number().value, INT64_MAX);
    EXPECT_EQ(in.number().value, INT64_MIN);
    EXPECT_EQ(clamp32(in.number().value), INT32_MAX);
    EXPECT_EQ(clamp32(in.number().value), INT32_MIN);
    EXPECT_EQ(in.number().scan, Scan::end);
}

TEST(RandomInput, TheSameSeedGivesTheSameNumbers)
{
    Rng a(42), b(42);
    EXPECT_EQ(a.next(), 0xBDD732262FEB6E95ull);
    EXPECT_EQ(b.next(), 0xBDD732262FEB6E95ull);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(a.next(), b.next());
}

}  // namespace

namespace {

TEST(LibraryInput, ReadsWordsAndNumbersAsTheLibraryDoes)
{
    LibraryInput in(std::string("  ab\0cdef 0x1F\n-99999999999999999999999 -x", 42));
    Word word = in.word(4);
    EXPECT_EQ(word.scan, Scan::done);
    EXPECT_EQ(word.bytes, std::string("ab\0c", 4));
    Number number = in.number();
    EXPECT_EQ(number.scan, Scan::done);
    EXPECT_EQ(number.value, 31);
    EXPECT_EQ(in.get(), '\n');
    EXPECT_EQ(in.number().value, INT64_MIN);
    EXPECT_EQ(in.number().scan, Scan::none);  // the sign is taken, the x left
    EXPECT_EQ(in.get(), 'x');
    EXPECT_EQ(in.number().scan, Scan::end);
    EXPECT_EQ(in.word(4).scan, Scan::end);
    EXPECT_EQ(in.get(), EOF);
}

TEST(LibraryInput, AnEmptyInputEndsAtOnce)
{
    LibraryInput in("");
    EXPECT_EQ(in.get(), EOF);
    EXPECT_EQ(in.number().scan, Scan::end);
}

}  // namespace
