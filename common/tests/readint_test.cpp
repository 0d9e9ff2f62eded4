// readint against the C library's own "%i" wherever "%i" is defined, its
// answers beyond 32 bits, and a stream that cannot be read.
#include "failure.hpp"
#include "readint.hpp"

#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

namespace {

// What a read answered in the terms of "%i" (1, 0 or EOF), the value, how
// far it went, and the byte it left next.
struct Outcome {
    int result;
    std::int32_t value;
    long consumed;
    int next;
    // Compares all four fields, so one EXPECT_EQ checks result, value, position and next byte
    // together.
    bool operator==(const Outcome&) const = default;
};

// Lets a failed EXPECT_EQ print the fields by name.
std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    return os << "{result " << o.result << ", value " << o.value << ", consumed " << o.consumed
              << ", next " << o.next << "}";
}

// The formatted read returns EOF both at the end of input and on a read error, so the two statuses
// merge here; tests that must tell them apart look at the status itself.
int asscanf(IntStatus status)
{
    switch (status) {
    case IntStatus::number:
        return 1;
    case IntStatus::none:
        return 0;
    case IntStatus::end:
    case IntStatus::error:
        break;
    }
    return EOF;
}

Outcome ours(const std::string& input, bool* outside = nullptr)
{
    std::FILE* file = testsupport::stream_of(input);
    IntAnswer answer = readint(file);
    // Without a number the value becomes -77, the same mark library() starts from, so both sides
    // agree when nothing was converted. Braces evaluate from left to right, so the position is
    // taken before getc moves it.
    Outcome o{asscanf(answer.status), answer.status == IntStatus::number ? answer.value : -77,
              std::ftell(file), std::getc(file)};
    if (outside != nullptr)
        *outside = answer.outside;
    std::fclose(file);
    return o;
}

Outcome library(const std::string& input)
{
    std::FILE* file = testsupport::stream_of(input);
    // Stays -77 when the conversion fails, since fscanf then stores nothing.
    int value = -77;
    // The library's own formatted read is the reference here.
    // NOLINTNEXTLINE(cert-err34-c)
    int result = std::fscanf(file, "%i", &value);
    Outcome o{result, value, std::ftell(file), std::getc(file)};
    std::fclose(file);
    return o;
}

TEST(Readint, ReadsAndLeavesWhatTheFormattedReadDoes)
{
    // All numbers here fit 32 bits, because "%i" is undefined beyond that. The rest are the
    // awkward endings: a lone sign, a prefix without digits, an 8 or 9 after a leading 0, and
    // input that is empty or blank.
    const char* const inputs[] = {
        "1\n",        "  42\n",      "\t\n 7", "\n\t\v\f\r 2000",
        "+5",         "-7x",         "12 34",  "1s",
        "2147483647", "-2147483648", "010",    "0777",
        "08",         "0779",        "0",      "-0",
        "+0",         "0x3",         "0X1F",   "0xfFz",
        "0X7d0",      "-0x10",       "-0x10-", "0x1g",
        "0x0",        "00x7",        "007",    "1e3",
        "0x",         "0xg",         "-0x",    "-0X ",
        "-",          "+",           "-x",     "+-1",
        "--1",        "- 5",         "x",      "s\n",
        "abc\n",      "\xC1",        "",       " \n ",
        "\n\n",       "2000 2100\n", "9\n",    "-32767 ",
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(testing::Message() << '"' << input << '"');
        // Starts as the opposite of what is expected, so the check below passes only if ours() has
        // written the flag.
        bool outside = true;
        EXPECT_EQ(ours(input, &outside), library(input));
        EXPECT_FALSE(outside);
    }
}

TEST(Readint, TakesNumbersBeyondTheRangeAsItsNearestEndAndSaysSo)
{
    struct Case {
        const char* input;
        std::int32_t value;
        long consumed;
        int next;
    };
    // For "2147483648" the magnitude is 2^31, one more than a positive number may have, so the
    // value becomes 2147483647 and the flag is set. The consumed counts show that digits are still
    // taken after the magnitude stops growing: 26 of them before the s. The lowest value is
    // written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int.
    const Case cases[] = {
        {"2147483648", 2147483647, 10, EOF},
        {"99999999999999999999999999s", 2147483647, 26, 's'},
        {"0x80000000", 2147483647, 10, EOF},
        {"0xFFFFFFFFFFFFFFFFFFFF", 2147483647, 22, EOF},
        {"077777777777", 2147483647, 12, EOF},
        {"-2147483649", -2147483647 - 1, 11, EOF},
        {"-0x80000001", -2147483647 - 1, 11, EOF},
        {"-99999999999999999999999999 1", -2147483647 - 1, 27, ' '},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.input);
        bool outside = false;
        EXPECT_EQ(ours(k.input, &outside), (Outcome{1, k.value, k.consumed, k.next}));
        EXPECT_TRUE(outside);
    }
    // The ends themselves are inside.
    for (const char* input : {"-0x80000000", "0x7fffffff", "-2147483648"}) {
        // A negative number may have the magnitude 2^31, a positive one only 2^31 - 1, so none of
        // these three is cut.
        bool outside = true;
        EXPECT_EQ(ours(input, &outside).result, 1) << input;
        EXPECT_FALSE(outside) << input;
    }
}

TEST(Readint, TellsTheEndFromNoNumber)
{
    // In "+ 1" the blank follows the sign, where white space is no longer skipped, so no number is
    // found. A lone "-" is none rather than end, because a byte other than white space was read
    // first.
    const struct {
        const char* input;
        IntStatus status;
    } cases[] = {
        {"", IntStatus::end},      {" \n\t\n", IntStatus::end}, {"-", IntStatus::none},
        {"x", IntStatus::none},    {"+ 1", IntStatus::none},    {"0x", IntStatus::number},
        {" 3", IntStatus::number},
    };
    for (const auto& k : cases) {
        std::FILE* file = testsupport::stream_of(k.input);
        EXPECT_EQ(readint(file).status, k.status) << '"' << k.input << '"';
        std::fclose(file);
    }
}

TEST(Readint, ReportsAStreamThatCannotBeRead)
{
    // A stream open for writing only: every read from it fails.
    std::FILE* file = std::fopen("/dev/null", "w");
    ASSERT_NE(file, nullptr);
    // Cleared so that a nonzero value afterwards can only come from the failed read.
    errno = 0;
    EXPECT_EQ(readint(file).status, IntStatus::error);
    EXPECT_NE(errno, 0);
    std::fclose(file);
}

TEST(Streamerror, NeverCallsAFailedStreamASuccess)
{
    // Zero is replaced by EIO; any other value, such as ENOSPC, keeps its own text.
    EXPECT_STREQ(streamerror(0), std::strerror(EIO));
    EXPECT_STREQ(streamerror(ENOSPC), std::strerror(ENOSPC));
}

}  // namespace
