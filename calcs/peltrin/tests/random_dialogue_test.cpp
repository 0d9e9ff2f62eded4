// Random dialogues with peltrin: years in every "%i" form, both answers on
// one line or apart, huge numbers and words where a year belongs, input
// that ends anywhere, and random keys at the pauses. The table is easy to
// predict, so the whole standard output is checked, with the refusals.
#include "dialogue_text.hpp"
#include "process.hpp"
#include "random_cases.hpp"
#include "reading_model.hpp"
#include "rng.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

const std::string first_prompt = "Please enter a starting year: ";
const std::string second_prompt = "Please enter a ending year: ";
const std::string pause_text = "Press the anykey...";

// The model ---------------------------------------------------------------

// Easter Sunday by Gauss's rule with the fixed constants 24 and 5, counted
// as the rule counts it: d + e days after March 22, on into April past
// March 31. Every remainder keeps the sign of what is divided, so negative
// years come out before March 22. Within the 16-bit years no value leaves
// the 16-bit range, so plain int gives the same numbers.
struct Date {
    bool april;
    int day;
};

Date gauss(int year)
{
    auto rem = [](int dividend, int divisor) { return std::div(dividend, divisor).rem; };
    const int d = rem(19 * rem(year, 19) + 24, 30);
    const int e = rem(2 * rem(year, 4) + 4 * rem(year, 7) + 6 * d + 5, 7);
    const int march = 22 + d + e;
    return march > 31 ? Date{true, march - 31} : Date{false, march};
}

std::string easter_line(int year)
{
    const Date date = gauss(year);
    return std::to_string(year) +
           (date.april ? ": The paschal sunday is on April, " : ": The paschal sunday is March ") +
           std::to_string(date.day) + "\n";
}

// Easter Sunday of the Gregorian calendar by the anonymous algorithm of
// 1876 (Meeus, Jones, Butcher), a computation of its own to hold the model
// against: for 1900 to 2099 Gauss's constants 24 and 5 are the Gregorian
// ones, and the two agree but where the Gregorian rule moves every April 26
// to April 19 and some April 25s to April 18, which the program does not do.
Date gregorian(int year)
{
    const int a = year % 19;
    const int b = year / 100;
    const int c = year % 100;
    const int h = (19 * a + b - b / 4 - (b - (b + 8) / 25 + 1) / 3 + 15) % 30;
    const int l = (32 + 2 * (b % 4) + 2 * (c / 4) - h - c % 4) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    return {month == 4, day};
}

struct Outcome {
    std::string out;
    bool refused = false;  // a year was missing or outside -32768..32767
};

Outcome predict(const std::string& input)
{
    LibraryInput in(input);
    Outcome expected{first_prompt};
    auto year = [&in](int& into) {
        Number answer = in.number();
        if (answer.scan != Scan::done || answer.value < -32768 || answer.value > 32767)
            return false;
        into = static_cast<int>(answer.value);
        return true;
    };
    int first = 0, last = 0;
    if (!year(first)) {
        expected.refused = true;
        return expected;
    }
    expected.out += second_prompt;
    if (!year(last)) {
        expected.refused = true;
        return expected;
    }
    int lines = 1;
    for (int current = first; current < last; ++current) {
        expected.out += easter_line(current);
        if (++lines > 30) {
            expected.out += pause_text;
            lines = 1;
        }
    }
    return expected;
}

// The generator -----------------------------------------------------------

std::int64_t random_year(Rng& rng)
{
    switch (rng.below(10)) {
    case 0:
    case 1:
        return rng.between(-32768, 32767);
    case 2: {
        static const std::int64_t edges[] = {-32768, 32767, -32769, 32768, 0, -1, 65535, 65536};
        return rng.pick(edges);
    }
    default:
        return rng.between(1900, 2100);
    }
}

std::int64_t random_span(Rng& rng)
{
    switch (rng.below(20)) {
    case 0:
    case 1:
        return rng.between(-5, 0);
    case 2:
    case 3:
    case 4:
        return rng.between(0, 200);
    case 5:
        return rng.between(0, 65535);
    case 6: {
        // Around the pauses.
        static const std::int64_t spans[] = {29, 30, 31, 59, 60, 61};
        return rng.pick(spans);
    }
    default:
        return rng.between(0, 70);
    }
}

std::string random_input(Rng& rng)
{
    std::int64_t first = random_year(rng);
    std::string in = rng.percent(85) ? number_text(rng, first) : number_text(rng);
    static const char* const between_answers[] = {" ", "\n", "\r\n", "\n\n", "\t", ""};
    in += rng.pick(between_answers);
    in += rng.percent(85) ? number_text(rng, first + random_span(rng)) : number_text(rng);
    in += line_end(rng);
    // What is typed at the pauses.
    for (auto lines = rng.below(6); lines > 0; --lines)
        in += rng.percent(50) ? "\n" : any_bytes(rng, 0, 8) + "\n";
    if (rng.percent(20))
        in.resize(rng.below(in.size() + 1));  // input that ends at any point
    return in;
}

std::string check(std::uint64_t seed)
{
    Rng rng(seed);
    std::string input = random_input(rng);
    Outcome expected = predict(input);
    Result r = run({.program = PROGRAM_PATH, .input = input, .timeout = 5s});

    std::string problems;
    if (r.timed_out)
        problems += "did not end within 5 s\n";
    if (r.signal != 0)
        problems += "ended by signal " + std::to_string(r.signal) + "\n";
    int status = expected.refused ? 1 : 0;
    if (!r.timed_out && r.signal == 0 && r.status != status)
        problems += "exit status " + std::to_string(r.status) + ", expected " +
                    std::to_string(status) + "\n";
    bool one_line = r.err.rfind("peltrin: ", 0) == 0 && r.err.find('\n') == r.err.size() - 1;
    if (expected.refused && !one_line)
        problems += "expected one line \"peltrin: ...\" on standard error, got:\n" +
                    visible(r.err.substr(0, 4000)) + "\n";
    if (!expected.refused && !r.err.empty())
        problems += "standard error:\n" + visible(r.err.substr(0, 4000)) + "\n";
    if (auto diff = first_difference(expected.out, r.out); !diff.empty())
        problems += "standard output differs from the model: " + diff;
    if (problems.empty())
        return "";
    return problems + "--- standard input:\n" + visible(input) + "\n";
}

// The model's dates, against the years whose lines are known and against
// the Gregorian computation where the two rules meet.
TEST(RandomDialogueModel, PeltrinDatesAreGaussDates)
{
    const struct {
        int year;
        const char* line;
    } known[] = {
        {2000, "2000: The paschal sunday is on April, 23\n"},
        {2008, "2008: The paschal sunday is March 23\n"},
        {2024, "2024: The paschal sunday is March 31\n"},
        {2025, "2025: The paschal sunday is on April, 20\n"},
        {2029, "2029: The paschal sunday is on April, 1\n"},
        {2030, "2030: The paschal sunday is on April, 21\n"},
        {1981, "1981: The paschal sunday is on April, 26\n"},
        {1954, "1954: The paschal sunday is on April, 25\n"},
        {0, "0: The paschal sunday is on April, 17\n"},
        {-1, "-1: The paschal sunday is March 28\n"},
        {-10, "-10: The paschal sunday is March 4\n"},
        {-32768, "-32768: The paschal sunday is March -5\n"},
        {32766, "32766: The paschal sunday is March 27\n"},
    };
    for (const auto& k : known)
        EXPECT_EQ(easter_line(k.year), k.line);

    for (int year = 1900; year < 2100; ++year) {
        SCOPED_TRACE(year);
        const Date ours = gauss(year);
        const Date theirs = gregorian(year);
        if (ours.april && ours.day == 26) {
            EXPECT_TRUE(theirs.april);
            EXPECT_EQ(theirs.day, 19);
        } else if (ours.april && ours.day == 25) {
            // Moved only in some of these years, as in 1954; kept in 1943.
            EXPECT_TRUE(theirs.april);
            EXPECT_TRUE(theirs.day == 25 || theirs.day == 18) << theirs.day;
        } else {
            EXPECT_EQ(ours.april, theirs.april);
            EXPECT_EQ(ours.day, theirs.day);
        }
    }
}

// The model itself, against outputs written out.
TEST(RandomDialogueModel, PeltrinPredictsKnownRuns)
{
    const std::string both = first_prompt + second_prompt;
    struct Known {
        std::string input;
        std::string out;
        bool refused;
    };
    const Known known[] = {
        {"2000\n2001\n", both + "2000: The paschal sunday is on April, 23\n", false},
        {"-32768 -32767", both + "-32768: The paschal sunday is March -5\n", false},
        {"0x7D0 03721", both + "2000: The paschal sunday is on April, 23\n", false},
        {"1981\n1980\n", both, false},
        {"-10\n-9\n", both + "-10: The paschal sunday is March 4\n", false},
        {"two\n2000\n", first_prompt, true},
        {"", first_prompt, true},
        {"32768\n", first_prompt, true},
        {"2000\n-32769\n", both, true},
        {"2000\n", both, true},
    };
    for (const auto& k : known) {
        Outcome o = predict(k.input);
        EXPECT_EQ(o.out, k.out) << visible(k.input);
        EXPECT_EQ(o.refused, k.refused) << visible(k.input);
    }
    // The pause follows the 30th line, also when it is the last.
    const std::string thirty_end = "2029: The paschal sunday is on April, 1\nPress the anykey...";
    std::string thirty = predict("2000\n2030\n").out;
    EXPECT_EQ(thirty.substr(thirty.size() - thirty_end.size()), thirty_end);
    const std::string more_end = "Press the anykey...2030: The paschal sunday is on April, 21\n";
    std::string more = predict("2000\n2031\n").out;
    EXPECT_EQ(more.substr(more.size() - more_end.size()), more_end);
}

// 1000 dialogues in CI, shared out over shards that ctest runs side by side.
CHAINWORK_RANDOM_DIALOGUES(Peltrin, 1000, check);

}  // namespace
