// The name word and the position, read from a stream; the platform's own
// formatted read is the reference where it is defined.
#include "reading.hpp"

#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

namespace {

// What a position read gave, how far it went, and the byte it left next.
struct Position {
    // False when there was no answer at all; both helpers then put -77 in position, so two failed
    // reads compare equal there.
    bool read;
    std::int32_t position;
    long consumed;
    // The byte as an int, or EOF when nothing is left.
    int next;
    // All four fields take part, so a read that finds the right number but stops one byte too far
    // still fails.
    bool operator==(const Position&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Position& p)
{
    // Lets a failed EXPECT_EQ show the fields in words instead of raw bytes.
    return os << "{read " << p.read << ", position " << p.position << ", consumed " << p.consumed
              << ", next " << p.next << "}";
}

Position ours(const std::string& input)
{
    std::FILE* file = testsupport::stream_of(input);
    std::int32_t position = -77;
    const bool read = readposition(file, position);
    // Braced initialisers are evaluated from left to right, so ftell measures the position before
    // getc takes the next byte. On a failed read the variable's content is replaced by -77 and so
    // is not compared.
    Position p{read, read ? position : -77, std::ftell(file), std::getc(file)};
    std::fclose(file);
    return p;
}

// The formatted read's answer in zorbel's terms: no number is position 0,
// and only the end of the input is no answer at all.
Position library(const std::string& input)
{
    std::FILE* file = testsupport::stream_of(input);
    int value = -77;
    // The library's own formatted read is the reference here.
    // NOLINTNEXTLINE(cert-err34-c)
    const int result = std::fscanf(file, "%i", &value);
    // A result of 1 gives the value, 0 gives position 0, and EOF gives the -77 marker. For "x" the
    // result is 0: position 0, nothing consumed, and 'x' comes next.
    Position p{result != EOF,
               result == 1   ? value
               : result == 0 ? 0
                             : -77,
               std::ftell(file), std::getc(file)};
    std::fclose(file);
    return p;
}

}  // namespace

TEST(ReadName, TakesOneWordAndLeavesTheWhiteSpaceBehindIt)
{
    struct Case {
        const char* input;
        bool result;
        const char* name;
        int next;
    };
    // The part of a word beyond 23 characters is consumed and dropped, not left for the following
    // read: after "ABCDEFGHIJKLMNOPQRSTUVWX 1" the X is gone and the blank comes next.
    const Case cases[] = {
        {"Anna\n", true, "Anna", '\n'},
        {"\n  Anna Bert\n", true, "Anna", ' '},
        {"\tAnna\t", true, "Anna", '\t'},
        {"Anna", true, "Anna", EOF},
        {"1\n", true, "1", '\n'},
        {"\xC1\xE9t\xE9\n", true, "\xC1\xE9t\xE9", '\n'},
        {"ABCDEFGHIJKLMNOPQRSTUVW\n", true, "ABCDEFGHIJKLMNOPQRSTUVW", '\n'},
        {"ABCDEFGHIJKLMNOPQRSTUVWX 1\n", true, "ABCDEFGHIJKLMNOPQRSTUVW", ' '},
        {"ABCDEFGHIJKLMNOPQRSTUVW1234567\n2\n", true, "ABCDEFGHIJKLMNOPQRSTUVW", '\n'},
        {"", false, "", EOF},
        {" \n\t\n", false, "", EOF},
    };
    for (const Case& k : cases) {
        std::FILE* file = testsupport::stream_of(k.input);
        char name[namelength + 1] = "unchanged";
        bool result = readname(file, name);
        EXPECT_EQ(result, k.result) << k.input;
        // The buffer is compared only after a successful read; nothing is asked of its content
        // otherwise.
        if (k.result) {
            EXPECT_STREQ(name, k.name) << k.input;
        }
        EXPECT_EQ(std::getc(file), k.next) << k.input;
        std::fclose(file);
    }
}

TEST(ReadName, MatchesTheFormattedReadForWordsThatFit)
{
    // The longest word here has 23 characters, so neither buffer cuts it and the two reads can be
    // compared.
    const char* inputs[] = {"Anna\n", "  Bert Carl", "\n\nDora\n", "ABCDEFGHIJKLMNOPQRSTUVW x"};
    for (const char* input : inputs) {
        std::FILE* ours_file = testsupport::stream_of(input);
        std::FILE* platform_file = testsupport::stream_of(input);
        char name[namelength + 1];
        char reference[64];
        ASSERT_TRUE(readname(ours_file, name));
        ASSERT_EQ(std::fscanf(platform_file, "%63s", reference), 1);
        EXPECT_STREQ(name, reference) << input;
        // Equal offsets show that both skipped the same leading white space and left the same
        // rest: for "  Bert Carl" both stand at 6.
        EXPECT_EQ(std::ftell(ours_file), std::ftell(platform_file)) << input;
        std::fclose(ours_file);
        std::fclose(platform_file);
    }
}

TEST(ReadPosition, ReadsAndLeavesWhatTheFormattedReadDoes)
{
    // These numbers stay within 32 bits, since the formatted read is undefined beyond that. "%i"
    // takes the base from the prefix: "010" is 8, "0779" is 63 with '9' left over, and "-0x10-" is
    // -16 with '-' left over.
    const char* const inputs[] = {
        "1\n",        "  42\n",      "\t\n 7",      "\n\t\v\f\r 2000",
        "+5",         "-7x",         "12 34",       "1s",
        "2147483647", "-2147483648", "010",         "0777",
        "08",         "0779",        "0",           "-0",
        "+0",         "0x3",         "0X1F",        "0xfFz",
        "0X7d0",      "-0x10",       "-0x10-",      "0x1g",
        "0x0",        "00x7",        "007",         "1e3",
        "0x",         "0xg",         "-0x",         "-0X ",
        "-",          "+",           "-x",          "+-1",
        "--1",        "- 5",         "+ 1",         "x",
        "s\n",        "abc\n",       "\xC1",        "",
        " \n ",       "\n\n",        "2000 2100\n", "9\n",
        "-32767 ",
    };
    for (const char* input : inputs) {
        // The quotes make blank and empty inputs recognisable in a failure message.
        SCOPED_TRACE(testing::Message() << '"' << input << '"');
        EXPECT_EQ(ours(input), library(input));
    }
}

TEST(ReadPosition, TakesNumbersBeyondTheRangeAsItsNearestEnd)
{
    constexpr std::int32_t largest = 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int before the minus sign is
    // applied.
    constexpr std::int32_t smallest = -2147483647 - 1;
    // Expected values are spelled out because the library offers no defined answer here. The
    // digits are consumed to the end even after the range is exceeded: 26 nines followed by 's'
    // give 26 bytes and leave the 's'. "0x7fffffff" and "-0x80000000" are the ends themselves and
    // need no limiting.
    const struct {
        const char* input;
        std::int32_t position;
        long consumed;
        int next;
    } cases[] = {
        {"2147483648", largest, 10, EOF},   {"99999999999999999999999999s", largest, 26, 's'},
        {"0x80000000", largest, 10, EOF},   {"0xFFFFFFFFFFFFFFFFFFFF", largest, 22, EOF},
        {"077777777777", largest, 12, EOF}, {"0x7fffffff", largest, 10, EOF},
        {"-2147483649", smallest, 11, EOF}, {"-0x80000001", smallest, 11, EOF},
        {"-0x80000000", smallest, 11, EOF}, {"-99999999999999999999999999 1", smallest, 27, ' '},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.input);
        // The extra parentheses keep the macro from splitting the braced list at its commas.
        EXPECT_EQ(ours(k.input), (Position{true, k.position, k.consumed, k.next}));
    }
}

TEST(ReadPosition, EndsAtAStreamThatCannotBeRead)
{
    // A stream open for writing only: every read from it fails.
    std::FILE* file = std::fopen("/dev/null", "w");
    ASSERT_NE(file, nullptr);
    // Cleared first, so that a non-zero value afterwards stems from the failed read.
    errno = 0;
    std::int32_t position = -77;
    EXPECT_FALSE(readposition(file, position));
    EXPECT_NE(errno, 0);
    // The return value is false as at the end of input; the stream's error flag is what tells the
    // two apart.
    EXPECT_TRUE(std::ferror(file));
    std::fclose(file);
}
