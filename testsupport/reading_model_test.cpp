// The reading rules of the random-dialogue models, against the C library's
// own formatted read of the same bytes.
#include "dialogue_text.hpp"
#include "process.hpp"
#include "reading_model.hpp"
#include "rng.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

using namespace testsupport;

namespace {

struct Stream {
    std::unique_ptr<FILE, int (*)(FILE*)> file{std::tmpfile(), &std::fclose};
    explicit Stream(const std::string& bytes)
    {
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
            throw std::runtime_error("tmpfile");
        std::rewind(file.get());
    }
};

std::string sample(Rng& rng)
{
    switch (rng.below(4)) {
    case 0:
        return any_bytes(rng, 0, 12);
    case 1:
        return random_name(rng) + " " + number_text(rng);
    default:
        return number_text(rng) + (rng.percent(50) ? "\n" : "");
    }
}

TEST(RandomInput, ScanIntReadsAsTheLibraryDoes)
{
    Rng rng(7);
    for (int i = 0; i < 10000; ++i) {
        std::string bytes = sample(rng);
        Stream stream(bytes);
        long long value = 0;
        // The library's own formatted read is the reference here.
        // NOLINTNEXTLINE(cert-err34-c)
        int stored = std::fscanf(stream.file.get(), "%lli", &value);
        long taken = std::ftell(stream.file.get());

        Input in(bytes);
        Number number = scan_int(in);
        int expected = number.scan == Scan::end ? EOF : number.scan == Scan::none ? 0 : 1;
        ASSERT_EQ(stored, expected) << visible(bytes);
        ASSERT_EQ(static_cast<std::size_t>(taken), in.taken()) << visible(bytes);
        if (stored == 1) {
            ASSERT_EQ(value, number.value) << visible(bytes);
        }
    }
}

TEST(RandomInput, ScanWordReadsAsTheLibraryDoes)
{
    Rng rng(8);
    for (int i = 0; i < 10000; ++i) {
        std::string bytes = rng.percent(50) ? any_bytes(rng, 0, 30) : random_name(rng) + "\n";
        Stream stream(bytes);
        char word[256];
        int stored = std::fscanf(stream.file.get(), "%255s", word);
        long taken = std::ftell(stream.file.get());

        Input in(bytes);
        Word scanned = scan_word(in, 255);
        ASSERT_EQ(stored, scanned.scan == Scan::end ? EOF : 1) << visible(bytes);
        ASSERT_EQ(static_cast<std::size_t>(taken), in.taken()) << visible(bytes);
        if (stored == 1) {
            ASSERT_EQ(std::string(word, scanned.bytes.size()), scanned.bytes) << visible(bytes);
        }
    }
}

TEST(RandomInput, ScanWordKeepsTheFirstBytesAndDropsTheRestOfTheWord)
{
    Input in("  abcdefgh next");
    Word word = scan_word(in, 3);
    EXPECT_EQ(word.bytes, "abc");
    EXPECT_EQ(in.get(), ' ');
    EXPECT_EQ(in.get(), 'n');
}

TEST(RandomInput, ScanIntSaturatesAndClampsTo32Bits)
{
    Input in("99999999999999999999999 -0x8000000000000000000 0xFFFFFFFF -2147483649");
    EXPECT_EQ(scan_int(in).value, INT64_MAX);
    EXPECT_EQ(scan_int(in).value, INT64_MIN);
    EXPECT_EQ(clamp32(scan_int(in).value), INT32_MAX);
    EXPECT_EQ(clamp32(scan_int(in).value), INT32_MIN);
    EXPECT_EQ(scan_int(in).scan, Scan::end);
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
