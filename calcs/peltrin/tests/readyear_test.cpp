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

struct Reading {
    Answer answer;
    std::int16_t year;
    std::string rest;  // what the next read would see
};

Reading readfrom(const std::string& text)
{
    std::string bytes = text;
    std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "r");
    if (stream == nullptr) {
        ADD_FAILURE() << "fmemopen failed";
        return {Answer::read_error, 0, ""};
    }
    Reading reading{Answer::read_error, -1, ""};
    reading.answer = readyear(stream, reading.year);
    for (int ch; (ch = std::getc(stream)) != EOF;)
        reading.rest += static_cast<char>(ch);
    std::fclose(stream);
    return reading;
}

TEST(Readyear, AgreesWithScanfOnYearsInRange)
{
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
        int consumed = 0;
        // The library's own formatted read is the reference here.
        // NOLINTNEXTLINE(cert-err34-c)
        ASSERT_EQ(std::sscanf(input, "%i%n", &expected, &consumed), 1);

        Reading reading = readfrom(input);
        EXPECT_EQ(reading.answer, Answer::number);
        EXPECT_EQ(reading.year, expected);
        EXPECT_EQ(reading.rest, std::string(input + consumed));
    }
}

TEST(Readyear, RefusesWhatHoldsNoYear)
{
    const struct {
        const char* input;
        Answer answer;
        const char* rest;
    } cases[] = {
        {"", Answer::end_of_input, ""},
        {" \n\t\n", Answer::end_of_input, ""},
        {"abc\n", Answer::no_number, "abc\n"},
        {"-\n", Answer::no_number, "\n"},
        {"- 5", Answer::no_number, " 5"},
        {"+-5", Answer::no_number, "-5"},
        {"--1", Answer::no_number, "-1"},
        {"+", Answer::no_number, ""},
        {"-x", Answer::no_number, "x"},
        {"\xC1", Answer::no_number, "\xC1"},
        {"32768\n", Answer::out_of_range, "\n"},
        {"-32769", Answer::out_of_range, ""},
        {"0x8000", Answer::out_of_range, ""},
        {"-0x8001", Answer::out_of_range, ""},
        {"0100000", Answer::out_of_range, ""},
        {"2147483647", Answer::out_of_range, ""},
        {"-2147483648", Answer::out_of_range, ""},
        {"0xFFFFFFFFFFFFFFFFFFFF", Answer::out_of_range, ""},
        {"077777777777", Answer::out_of_range, ""},
        {"99999999999999999999999999 1", Answer::out_of_range, " 1"},
        {"-99999999999999999999999999s", Answer::out_of_range, "s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Reading reading = readfrom(c.input);
        EXPECT_EQ(reading.answer, c.answer);
        EXPECT_EQ(reading.rest, c.rest);
    }
}

TEST(Readyear, ReportsAStreamThatCannotBeRead)
{
    // A stream open for writing only: every read from it fails.
    std::FILE* stream = std::fopen("/dev/null", "w");
    ASSERT_NE(stream, nullptr);
    errno = 0;
    std::int16_t year = -1;
    EXPECT_EQ(readyear(stream, year), Answer::read_error);
    EXPECT_NE(errno, 0);
    EXPECT_EQ(year, -1);
    std::fclose(stream);
}

}  // namespace
