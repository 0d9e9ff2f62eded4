// peltrin through the real process: the dialogue, the table, its pauses
// and the answers it refuses.
#include "process.hpp"
#include "session.hpp"
#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using testsupport::visible;

// Neither prompt ends its line and typed answers are not part of the output, so the two stand back
// to back. Any run that gets as far as the second question starts with exactly this text.
const std::string prompts = "Please enter a starting year: Please enter a ending year: ";

// The years 2000 to 2099, with the pauses after the 30th, 60th and 90th line.
const std::string table2000to2100 =
    "2000: The paschal sunday is on April, 23\n"
    "2001: The paschal sunday is on April, 15\n"
    "2002: The paschal sunday is March 31\n"
    "2003: The paschal sunday is on April, 20\n"
    "2004: The paschal sunday is on April, 11\n"
    "2005: The paschal sunday is March 27\n"
    "2006: The paschal sunday is on April, 16\n"
    "2007: The paschal sunday is on April, 8\n"
    "2008: The paschal sunday is March 23\n"
    "2009: The paschal sunday is on April, 12\n"
    "2010: The paschal sunday is on April, 4\n"
    "2011: The paschal sunday is on April, 24\n"
    "2012: The paschal sunday is on April, 8\n"
    "2013: The paschal sunday is March 31\n"
    "2014: The paschal sunday is on April, 20\n"
    "2015: The paschal sunday is on April, 5\n"
    "2016: The paschal sunday is March 27\n"
    "2017: The paschal sunday is on April, 16\n"
    "2018: The paschal sunday is on April, 1\n"
    "2019: The paschal sunday is on April, 21\n"
    "2020: The paschal sunday is on April, 12\n"
    "2021: The paschal sunday is on April, 4\n"
    "2022: The paschal sunday is on April, 17\n"
    "2023: The paschal sunday is on April, 9\n"
    "2024: The paschal sunday is March 31\n"
    "2025: The paschal sunday is on April, 20\n"
    "2026: The paschal sunday is on April, 5\n"
    "2027: The paschal sunday is March 28\n"
    "2028: The paschal sunday is on April, 16\n"
    "2029: The paschal sunday is on April, 1\n"
    "Press the anykey...2030: The paschal sunday is on April, 21\n"
    "2031: The paschal sunday is on April, 13\n"
    "2032: The paschal sunday is March 28\n"
    "2033: The paschal sunday is on April, 17\n"
    "2034: The paschal sunday is on April, 9\n"
    "2035: The paschal sunday is March 25\n"
    "2036: The paschal sunday is on April, 13\n"
    "2037: The paschal sunday is on April, 5\n"
    "2038: The paschal sunday is on April, 25\n"
    "2039: The paschal sunday is on April, 10\n"
    "2040: The paschal sunday is on April, 1\n"
    "2041: The paschal sunday is on April, 21\n"
    "2042: The paschal sunday is on April, 6\n"
    "2043: The paschal sunday is March 29\n"
    "2044: The paschal sunday is on April, 17\n"
    "2045: The paschal sunday is on April, 9\n"
    "2046: The paschal sunday is March 25\n"
    "2047: The paschal sunday is on April, 14\n"
    "2048: The paschal sunday is on April, 5\n"
    "2049: The paschal sunday is on April, 25\n"
    "2050: The paschal sunday is on April, 10\n"
    "2051: The paschal sunday is on April, 2\n"
    "2052: The paschal sunday is on April, 21\n"
    "2053: The paschal sunday is on April, 6\n"
    "2054: The paschal sunday is March 29\n"
    "2055: The paschal sunday is on April, 18\n"
    "2056: The paschal sunday is on April, 2\n"
    "2057: The paschal sunday is on April, 22\n"
    "2058: The paschal sunday is on April, 14\n"
    "2059: The paschal sunday is March 30\n"
    "Press the anykey...2060: The paschal sunday is on April, 18\n"
    "2061: The paschal sunday is on April, 10\n"
    "2062: The paschal sunday is March 26\n"
    "2063: The paschal sunday is on April, 15\n"
    "2064: The paschal sunday is on April, 6\n"
    "2065: The paschal sunday is March 29\n"
    "2066: The paschal sunday is on April, 11\n"
    "2067: The paschal sunday is on April, 3\n"
    "2068: The paschal sunday is on April, 22\n"
    "2069: The paschal sunday is on April, 14\n"
    "2070: The paschal sunday is March 30\n"
    "2071: The paschal sunday is on April, 19\n"
    "2072: The paschal sunday is on April, 10\n"
    "2073: The paschal sunday is March 26\n"
    "2074: The paschal sunday is on April, 15\n"
    "2075: The paschal sunday is on April, 7\n"
    "2076: The paschal sunday is on April, 26\n"
    "2077: The paschal sunday is on April, 11\n"
    "2078: The paschal sunday is on April, 3\n"
    "2079: The paschal sunday is on April, 23\n"
    "2080: The paschal sunday is on April, 7\n"
    "2081: The paschal sunday is March 30\n"
    "2082: The paschal sunday is on April, 19\n"
    "2083: The paschal sunday is on April, 4\n"
    "2084: The paschal sunday is March 26\n"
    "2085: The paschal sunday is on April, 15\n"
    "2086: The paschal sunday is March 31\n"
    "2087: The paschal sunday is on April, 20\n"
    "2088: The paschal sunday is on April, 11\n"
    "2089: The paschal sunday is on April, 3\n"
    "Press the anykey...2090: The paschal sunday is on April, 16\n"
    "2091: The paschal sunday is on April, 8\n"
    "2092: The paschal sunday is March 30\n"
    "2093: The paschal sunday is on April, 12\n"
    "2094: The paschal sunday is on April, 4\n"
    "2095: The paschal sunday is on April, 24\n"
    "2096: The paschal sunday is on April, 15\n"
    "2097: The paschal sunday is March 31\n"
    "2098: The paschal sunday is on April, 20\n"
    "2099: The paschal sunday is on April, 12\n";

// The whole input is given at the start and ends there, so a pause finds either a left-over
// character or the end of input, and cannot hold up the run. Tests that need a pause to wait use
// the session fixture further down.
testsupport::Result run(const std::string& input)
{
    return testsupport::run({.program = PROGRAM_PATH, .input = input});
}

// Here out is only what follows the two prompts; the loops put prompts in front of it before
// comparing.
struct Case {
    const char* name;
    std::string input;
    std::string out;
};

// The ending year is not printed itself, so a range such as 2000 to 2001 gives exactly one line
// and each row tests one date on its own.
TEST(PeltrinDates, OneLinePerSingleYear)
{
    // The rows follow easter() as it computes, without the usual exceptions to Gauss's rule. For
    // 1981, a is 5, b is 1 and c is 0, so d is 29, e is 6 and the sum 35 gives April 26, where the
    // exception would give April 19. For -32768 the remainders stay negative: a is -12, b is 0 and
    // c is -1, so d is -24, e is -3 and the day is -27 + 22 = -5. 32766 is the last year because
    // the ending year can be 32767 at most.
    const Case cases[] = {
        {"2000", "2000\n2001\n", "2000: The paschal sunday is on April, 23\n"},
        {"2008", "2008\n2009\n", "2008: The paschal sunday is March 23\n"},
        {"2024", "2024\n2025\n", "2024: The paschal sunday is March 31\n"},
        {"2025", "2025\n2026\n", "2025: The paschal sunday is on April, 20\n"},
        {"2029", "2029\n2030\n", "2029: The paschal sunday is on April, 1\n"},
        {"2030", "2030\n2031\n", "2030: The paschal sunday is on April, 21\n"},
        {"1981, April 26 kept", "1981\n1982\n", "1981: The paschal sunday is on April, 26\n"},
        {"1954, April 25 kept", "1954\n1955\n", "1954: The paschal sunday is on April, 25\n"},
        {"0", "0\n1\n", "0: The paschal sunday is on April, 17\n"},
        {"-1", "-1\n0\n", "-1: The paschal sunday is March 28\n"},
        {"-10", "-10\n-9\n", "-10: The paschal sunday is March 4\n"},
        {"-32768", "-32768\n-32767\n", "-32768: The paschal sunday is March -5\n"},
        {"32766, the last year a range can hold", "32766\n32767\n",
         "32766: The paschal sunday is March 27\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = run(c.input);
        EXPECT_EQ(visible(result.out), visible(prompts + c.out));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

// The loop in main tests year < end before its first line, so an equal or smaller ending year
// gives no line and no pause. That counts as success: the status is 0 and nothing is said on
// standard error.
TEST(PeltrinDates, EmptyOrReversedRangePrintsNoLine)
{
    // A reversed range, an equal one, and a reversed one below zero, where -32768 must compare as
    // less than -5 although its digits are larger.
    for (const char* input : {"2001\n2000\n", "2000\n2000\n", "-5\n-32768\n"}) {
        SCOPED_TRACE(visible(input));
        auto result = run(input);
        EXPECT_EQ(visible(result.out), visible(prompts));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

// The prefix picks the base: 0x7D0 is 7 * 256 + 13 * 16 = 2000, and 03720 is 3 * 512 + 7 * 64 + 2
// * 8 = 2000. Each form is tried as the start and as the end, because both answers go through
// readyear.
TEST(PeltrinAnswers, ReadsYearsTheWayPercentIDoes)
{
    // The line is named after the year printed, not the one spelled in an unusual way: with 2000
    // as the ending year, 1999 is the only line.
    const std::string line1999 = "1999: The paschal sunday is on April, 4\n";
    const std::string line2000 = "2000: The paschal sunday is on April, 23\n";
    // With both answers on one line, the space that ends 2000 is put back and then skipped as
    // white space by the second read. The text after 2001 is never looked at, since a single year
    // reaches no pause.
    const Case cases[] = {
        {"hexadecimal start", "0x7D0\n2001\n", line2000},
        {"octal start", "03720\n2001\n", line2000},
        {"hexadecimal end", "1999\n0X7d0\n", line1999},
        {"octal end", "1999\n03720\n", line1999},
        {"plus signs", "+2000\n+2001\n", line2000},
        {"blank lines and tabs before", "\n  \n\t2000\n \n 2001\n", line2000},
        {"both answers on one line", "2000 2001\n", line2000},
        {"text after the second answer", "2000\n2001 and more\n", line2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = run(c.input);
        EXPECT_EQ(visible(result.out), visible(prompts + c.out));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

// The first refused answer ends the program with status 1, so a bad starting year must leave the
// second prompt unasked. The prompt is flushed before the read, which is why it is there even when
// the answer is refused.
TEST(PeltrinAnswers, RefusesAnAnswerWithoutAYearAndPrintsNoTable)
{
    const std::string first = "Please enter a starting year: ";
    // Unlike in Case, out is the complete output here, because how many prompts appear is part of
    // what is tested.
    struct Refusal {
        const char* name;
        std::string input;
        std::string out;
        std::string err;
    };
    // In "0xg" the leading 0 already counts as a digit, so the starting year is 0; the g is put
    // back and makes the ending year fail instead. 32768, 0x8000 and -32769 each lie one step
    // outside the range. In the long number the magnitude is capped at 32769 from the sixth digit
    // on, so it is refused without overflowing.
    const Refusal refusals[] = {
        {"no number first", "abc\n2001\n", first, "peltrin: starting year: not a number\n"},
        {"sign without digits", "-\n2001\n", first, "peltrin: starting year: not a number\n"},
        {"0x without digits is 0, and its tail no year", "0xg\n2001\n",
         first + "Please enter a ending year: ", "peltrin: ending year: not a number\n"},
        {"no input at all", "", first, "peltrin: starting year: end of input\n"},
        {"only white space", " \n\n", first, "peltrin: starting year: end of input\n"},
        {"above 32767", "32768\n32769\n", first,
         "peltrin: starting year: outside -32768 to 32767\n"},
        {"below -32768", "-32769\n0\n", first, "peltrin: starting year: outside -32768 to 32767\n"},
        {"far too many digits", "123456789012345678901234567890\n0\n", first,
         "peltrin: starting year: outside -32768 to 32767\n"},
        {"hexadecimal too large", "0x8000\n0\n", first,
         "peltrin: starting year: outside -32768 to 32767\n"},
        {"no number second", "2000\nnext\n", prompts, "peltrin: ending year: not a number\n"},
        {"end of input second", "2000\n", prompts, "peltrin: ending year: end of input\n"},
        {"ending year too large", "2000\n40000\n", prompts,
         "peltrin: ending year: outside -32768 to 32767\n"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        auto result = run(r.input);
        EXPECT_EQ(visible(result.out), visible(r.out));
        EXPECT_EQ(result.err, r.err);
        EXPECT_EQ(result.status, 1);
    }
}

// The flush after the first prompt already fails, so no answer is read. flushout leaves through
// closeout, which meets the same failure again, but only the first reason is kept and a single
// message is written.
TEST(PeltrinAnswers, ReportsAFullOutputOnce)
{
    auto result = testsupport::run(
        {.program = PROGRAM_PATH, .input = "2000\n2001\n", .stdout_path = "/dev/full"});
    EXPECT_EQ(result.err, "peltrin: standard output: No space left on device\n");
    EXPECT_EQ(result.status, 1);
}

// The 100 years from 2000 to 2099 pause after 2029, 2059 and 2089; the last ten lines do not fill
// a page. A line end after 2100 serves the first pause, and the others get the end of input.
TEST(PeltrinPause, EveryPauseReturnsAtTheEndOfInput)
{
    // With or without the line end after the second answer, no pause waits.
    for (const char* input : {"2000\n2100", "2000\n2100\n"}) {
        SCOPED_TRACE(visible(input));
        auto result = run(input);
        EXPECT_EQ(visible(result.out), visible(prompts + table2000to2100));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

// A program that goes on without input ends at once, and stays_quiet
// returns as soon as it has; only one that waits takes the whole period,
// which is long enough for a slow run.
constexpr auto patience = 5s;

// peltrin at the console: each line typed only once its prompt is shown,
// standard input open until the end.
class PeltrinSession : public ::testing::Test {
protected:
    // Types the two answers, each on its own line.
    void answer(const std::string& start, const std::string& end)
    {
        // A failed ASSERT_TRUE returns from this helper only, not from the test that called it.
        // Waiting for each prompt before typing also proves that the prompt was flushed before the
        // program began to read.
        ASSERT_TRUE(session.wait_for("Please enter a starting year: "));
        session.type(start);
        ASSERT_TRUE(session.wait_for("Please enter a ending year: "));
        session.type(end);
    }

    // The folder must be declared before the session: members are built in this order, so its path
    // exists when the session is given it, and they are destroyed in reverse, so the session goes
    // first.
    testsupport::TempDir dir;
    testsupport::Session session{PROGRAM_PATH, dir.path()};
};

// The line counter starts at 1 and passes 30 after the thirtieth year, 2029, so the pause comes
// even though no year follows it. readyear left the line end behind 2030 unread, and that is the
// character the pause takes.
TEST_F(PeltrinSession, ThirtyYearsEndWithThePauseTakingTheLeftLineEnd)
{
    answer("2000", "2030");
    ASSERT_TRUE(session.wait_for("2029: The paschal sunday is on April, 1\nPress the anykey..."));
    // Input is still open: the pause can only have taken the line end.
    EXPECT_FALSE(session.stays_quiet(patience)) << "the pause waited for a line";
    auto result = session.finish();
    // The pause text has no line end, so "2030:" follows it directly in the table; cutting there
    // keeps the 30 lines and the pause text as the expected end.
    EXPECT_EQ(visible(result.out),
              visible(prompts + table2000to2100.substr(0, table2000to2100.find("2030:"))));
    EXPECT_EQ(result.status, 0);
}

// One year past a full page shows that the program goes on after the pause and that the counter
// starts again: 2030 is the first line of a new page, so no second pause follows.
TEST_F(PeltrinSession, ThirtyFirstYearFollowsThePauseText)
{
    answer("2000", "2031");
    ASSERT_TRUE(session.wait_for("Press the anykey...2030: The paschal sunday is on April, 21\n"));
    EXPECT_FALSE(session.stays_quiet(patience)) << "the program waited after 2030";
    auto result = session.finish();
    EXPECT_EQ(visible(result.out),
              visible(prompts + table2000to2100.substr(0, table2000to2100.find("2031:"))));
    EXPECT_EQ(result.status, 0);
}

// Only the first pause finds a character left over. From the second on, standard input is empty
// but still open, so the program has to stop until something is typed.
TEST_F(PeltrinSession, LaterPausesWaitForALine)
{
    answer("2000", "2100");
    // The first pause took the line end of the second answer.
    ASSERT_TRUE(session.wait_for("2059: The paschal sunday is March 30\nPress the anykey..."));
    // Waiting is the expected result here, so a passing run spends this whole period, unlike
    // patience, which is used up only when a test fails.
    EXPECT_TRUE(session.stays_quiet(300ms)) << "the second pause did not wait";
    // An empty line sends just its line end, one character for one pause, so nothing is left over
    // and the third pause has to wait again.
    session.type("");
    ASSERT_TRUE(session.wait_for("2089: The paschal sunday is on April, 3\nPress the anykey..."));
    EXPECT_TRUE(session.stays_quiet(300ms)) << "the third pause did not wait";
    session.type("");
    ASSERT_TRUE(session.wait_for("2099: The paschal sunday is on April, 12\n"));
    auto result = session.finish();
    EXPECT_EQ(visible(result.out), visible(prompts + table2000to2100));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// A pause reads one character, not a line. The three pauses take the line end behind 2100, then
// "a", then "b", so one typed line serves two of them.
TEST_F(PeltrinSession, EachTypedCharacterSatisfiesOnePause)
{
    answer("2000", "2100");
    ASSERT_TRUE(session.wait_for("2059: The paschal sunday is March 30\nPress the anykey..."));
    // "a" goes to this pause, "b" to the third, and the line end is left.
    session.type("ab");
    ASSERT_TRUE(session.wait_for("2099: The paschal sunday is on April, 12\n"));
    EXPECT_FALSE(session.stays_quiet(patience)) << "the third pause waited";
    auto result = session.finish();
    EXPECT_EQ(visible(result.out), visible(prompts + table2000to2100));
    EXPECT_EQ(result.status, 0);
}

// The answers are typed by hand here because the answer helper would send two lines. The second
// prompt is still printed, but 2001 is already there to be read.
TEST_F(PeltrinSession, BothAnswersOnOneLineAwaitNoSecondLine)
{
    ASSERT_TRUE(session.wait_for("Please enter a starting year: "));
    session.type("2000 2001");
    ASSERT_TRUE(
        session.wait_for("Please enter a ending year: 2000: The paschal sunday is on April, 23\n"));
    EXPECT_FALSE(session.stays_quiet(patience)) << "the program waited for a second line";
    auto result = session.finish();
    EXPECT_EQ(visible(result.out), visible(prompts + "2000: The paschal sunday is on April, 23\n"));
    EXPECT_EQ(result.status, 0);
}

}  // namespace
