// readyear against the C library's own "%i" for every year it can hold,
// its refusals where "%i" would store something undefined, and a stream
// that cannot be read.
#include "readyear.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The outcome of one call. Keeping rest beside the answer lets a test check how much input was
// consumed as well as what was returned.
struct Reading {
    answer given;
    std::int16_t year;
    std::string rest;  // what the next read would see
};

Reading readfrom(const std::string& text)
{
    // fmemopen takes a writable buffer and reads from it in place, so this copy has to live until
    // the stream is closed.
    std::string bytes = text;
    std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "r");
    if (stream == nullptr) {
        ADD_FAILURE() << "fmemopen failed";
        return {answer::failed, 0, ""};
    }
    // No input in the agreement test expects -1, so a year that was never stored shows up there as
    // a mismatch.
    Reading reading{answer::failed, -1, ""};
    reading.given = readyear(stream, reading.year).what;
    // Draining the stream shows where readyear stopped, including a character it pushed back. ch
    // is an int so that a byte 0xFF stays distinct from EOF.
    for (int ch; (ch = std::getc(stream)) != EOF;)
        reading.rest += static_cast<char>(ch);
    std::fclose(stream);
    return reading;
}

TEST(Readyear, AgreesWithScanfOnYearsInRange)
{
    // A leading 0 selects octal: "0779" gives 63 and leaves "9", while "08" gives 0 and leaves
    // "8".
    const char* const inputs[] = {
        "2000",    "  2000\n", "\n\t\v\f\r 2000",
        "+2000",   "-2000",    "0x7D0",
        "0X7d0",   "03720",    "0",
        "-0",      "+0",       "08",
        "0779",    "2000abc",  "2000 2100\n",
        "32767",   "-32768",   "0x7fff",
        "-0x8000", "077777",   "-0100000",
        "0xFg",    "12x",      "-0x10-",
        "007",     "1e3",      "0x0",
        "00x7",    "9\n",      "-32767 ",
        "0x",      "0xg\n",    "-0X ",
        "-0x",     "-7x",
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        int expected = 0;
        // "%n" stores the count of characters taken and is not part of sscanf's return value, so
        // input + consumed is the text left over.
        int consumed = 0;
        // The library's own formatted read is the reference here.
        // NOLINTNEXTLINE(cert-err34-c)
        ASSERT_EQ(std::sscanf(input, "%i%n", &expected, &consumed), 1);

        Reading reading = readfrom(input);
        EXPECT_EQ(reading.given, answer::given);
        EXPECT_EQ(reading.year, expected);
        EXPECT_EQ(reading.rest, std::string(input + consumed));
    }
}

TEST(Readyear, RefusesWhatHoldsNoYear)
{
    // A sign is consumed even when no digit follows, so "+-5" leaves "-5". A number out of range
    // is consumed to its last digit, so the next read doesn't start in the middle of it.
    const struct {
        const char* input;
        answer given;
        const char* rest;
    } cases[] = {
        {"", answer::ended, ""},
        {" \n\t\n", answer::ended, ""},
        {"abc\n", answer::nonumber, "abc\n"},
        {"-\n", answer::nonumber, "\n"},
        {"- 5", answer::nonumber, " 5"},
        {"+-5", answer::nonumber, "-5"},
        {"--1", answer::nonumber, "-1"},
        {"+", answer::nonumber, ""},
        {"-x", answer::nonumber, "x"},
        {"\xC1", answer::nonumber, "\xC1"},
        {"32768\n", answer::outofrange, "\n"},
        {"-32769", answer::outofrange, ""},
        {"0x8000", answer::outofrange, ""},
        {"-0x8001", answer::outofrange, ""},
        {"0100000", answer::outofrange, ""},
        {"2147483647", answer::outofrange, ""},
        {"-2147483648", answer::outofrange, ""},
        {"0xFFFFFFFFFFFFFFFFFFFF", answer::outofrange, ""},
        {"077777777777", answer::outofrange, ""},
        {"99999999999999999999999999 1", answer::outofrange, " 1"},
        {"-99999999999999999999999999s", answer::outofrange, "s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Reading reading = readfrom(c.input);
        EXPECT_EQ(reading.given, c.given);
        EXPECT_EQ(reading.rest, c.rest);
    }
}

TEST(Readyear, ReportsAStreamThatCannotBeRead)
{
    // A stream open for writing only: every read from it fails.
    std::FILE* stream = std::fopen("/dev/null", "w");
    // This has to stop the test, because the stream is used right after.
    ASSERT_NE(stream, nullptr);
    std::int16_t year = -1;
    const yearread got = readyear(stream, year);
    // Whatever the caller does next, the reason stays with the answer.
    errno = 0;
    EXPECT_EQ(got.what, answer::failed);
    // errno is 0 by now, so EBADF can only come from the copy in got.
    EXPECT_EQ(got.error, EBADF);
    // A failed read leaves the caller's year untouched.
    EXPECT_EQ(year, -1);
    std::fclose(stream);
}

}  // namespace
