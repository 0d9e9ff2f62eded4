// The prompt readers on streams of given bytes; "%i" checked against the
// C library for every case it converts without overflow.
#include "reading.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

struct Closer {
    // unique_ptr calls its deleter for a non-null pointer alone, so fclose is not handed the null
    // of a failed tmpfile.
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, Closer>;

Stream streamof(const std::string& bytes)
{
    Stream stream(std::tmpfile());
    if (!stream)
        throw std::runtime_error("tmpfile failed");
    std::fwrite(bytes.data(), 1, bytes.size(), stream.get());
    // The readers must start at the first byte, and a stream open for update needs a repositioning
    // between a write and a read.
    std::rewind(stream.get());
    return stream;
}

// Drains the stream, so a test calls it after the reader it checks. c is an int so that a 0xFF
// byte is not taken for EOF.
std::string rest(std::FILE* stream)
{
    std::string left;
    for (int c; (c = std::getc(stream)) != EOF;)
        left += static_cast<char>(c);
    return left;
}

}  // namespace

TEST(Readnumber, AgreesWithScanfInRange)
{
    // Every value here fits in 32 bits, because scanf's result is undefined beyond that; the
    // clamping test takes the larger ones.
    const char* inputs[] = {
        "2",           "+2",           "-5",           "0",           "-0",         "0x2",
        "0X1a",        "-0x1F",        "02",           "017",         "08",         "-010",
        "0x",          "0xg",          "0x\n",         "0Xz",         "-",          "+",
        "- 5",         "+-3",          "two",          "x5",          "  7",        "\n\n 12",
        "\t\v\f\r9",   "12abc",        "3 4",          "-2147483648", "2147483647", "0x7fffffff",
        "-0x80000000", "017777777777", "0x7FFFFFFF\n", "+0",          "-0x",        "00",
        "9z",
    };
    for (const char* input : inputs) {
        // No input converts to -12345, so finding it afterwards shows that nothing was stored.
        int expected = -12345;
        // The library's own formatted read is the reference here.
        // NOLINTNEXTLINE(cert-err34-c)
        int converted = std::sscanf(input, "%i", &expected);
        Stream stream = streamof(input);
        std::int32_t number = -12345;
        answer given = readnumber(stream.get(), number);
        EXPECT_EQ(given == answer::given, converted == 1) << "input " << input;
        if (converted == 1) {
            EXPECT_EQ(number, expected) << "input " << input;
        } else {
            EXPECT_EQ(number, -12345) << "no number is stored for " << input;
        }
        // sscanf returns EOF when the input ends before a conversion, which readnumber reports as
        // ended.
        if (converted == EOF) {
            EXPECT_EQ(given, answer::ended) << "input " << input;
        }
    }
}

TEST(Readnumber, ClampsToTheSigned32BitRange)
{
    struct Case {
        const char* input;
        std::int32_t number;
    };
    // 2147483648 is a magnitude of 2^31, one too many without a minus sign, so it becomes
    // 2147483647. The long rows keep feeding digits after the magnitude has been capped at 2^31 +
    // 1, which must neither wrap nor fall back into range.
    const Case cases[] = {
        {"2147483648", INT32_MAX},   {"99999999999999999999999999", INT32_MAX},
        {"0x80000000", INT32_MAX},   {"0xFFFFFFFFFFFFFFFFFFFF", INT32_MAX},
        {"040000000000", INT32_MAX}, {"-2147483649", INT32_MIN},
        {"-0x80000001", INT32_MIN},  {"-99999999999999999999999999", INT32_MIN},
    };
    for (const Case& c : cases) {
        Stream stream = streamof(c.input);
        // Zero is neither end of the range, so a call that stores nothing fails the comparison.
        std::int32_t number = 0;
        EXPECT_EQ(readnumber(stream.get(), number), answer::given) << c.input;
        EXPECT_EQ(number, c.number) << c.input;
    }
}

TEST(Readnumber, LeavesTheByteAfterTheNumber)
{
    struct Case {
        const char* input;
        answer given;
        const char* left;
    };
    // In 0xg the leading 0 already counts as a digit: the x is consumed, g goes back and the
    // number is 0. In 08 the base is octal, so 8 ends the number. A lone sign is consumed as well:
    // followed by LF it gives nonumber, cut off by the end of input it gives ended.
    const Case cases[] = {
        {"12\nnext\n", answer::given, "\nnext\n"},
        {"0xg\n", answer::given, "g\n"},
        {"08\n", answer::given, "8\n"},
        {"two\nnext\n", answer::nonumber, "two\nnext\n"},
        {"-\nnext\n", answer::nonumber, "\nnext\n"},
        {"\n\n\n", answer::ended, ""},
        {"", answer::ended, ""},
        {"  -", answer::ended, ""},
    };
    for (const Case& c : cases) {
        Stream stream = streamof(c.input);
        std::int32_t number = 0;
        EXPECT_EQ(readnumber(stream.get(), number), c.given) << c.input;
        EXPECT_EQ(rest(stream.get()), c.left) << c.input;
    }
}

TEST(Readword, SkipsWhiteSpaceAndKeeps31Bytes)
{
    struct Case {
        std::string input;
        answer given;
        std::string word;
        std::string left;
    };
    // The third word is exactly 31 bytes and is taken whole; the fourth has 36, so its last five
    // stay for the next read.
    const Case cases[] = {
        {"Anna\n", answer::given, "Anna", "\n"},
        {"\n\n  Anna Smith\n", answer::given, "Anna", " Smith\n"},
        {"abcdefghijklmnopqrstuvwxyz01234\n", answer::given, "abcdefghijklmnopqrstuvwxyz01234",
         "\n"},
        {"abcdefghijklmnopqrstuvwxyz0123456789\n", answer::given, "abcdefghijklmnopqrstuvwxyz01234",
         "56789\n"},
        {"Anna", answer::given, "Anna", ""},
        {"\n \t\n", answer::ended, "", ""},
        {"", answer::ended, "", ""},
    };
    for (const Case& c : cases) {
        Stream stream = streamof(c.input);
        char word[wordmax + 1] = {};
        EXPECT_EQ(readword(stream.get(), word), c.given) << c.input;
        // When the input ended no word was converted, so there is none to compare.
        if (c.given == answer::given) {
            EXPECT_EQ(std::string(word), c.word) << c.input;
        }
        EXPECT_EQ(rest(stream.get()), c.left) << c.input;
    }
}

TEST(Clearline, DiscardsThroughTheLineEndOrToTheEnd)
{
    Stream lines = streamof("rest of line\nnext\n");
    clearline(lines.get());
    EXPECT_EQ(rest(lines.get()), "next\n");

    Stream unended = streamof("no line end");
    clearline(unended.get());
    // Checked before rest, whose own reading to the end would set the indicator too.
    EXPECT_NE(std::feof(unended.get()), 0);
    EXPECT_EQ(rest(unended.get()), "");
}
