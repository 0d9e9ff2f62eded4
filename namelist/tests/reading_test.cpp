// The answers typed at the position prompts, read through the real program:
// a removal on the list Anna shows the number it read, as the position
// itself at 1 or less and as lget's header, one less, above 1. Checked
// against the C library's "%i" for every case it converts without overflow.
#include "process.hpp"
#include "screens.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

using namespace screens;

namespace {

// What a removal on the list Anna shows after its prompt for the number.
std::string removalof(std::int64_t number)
{
    if (number <= 1)
        return "Removing element " + std::to_string(number) + " (start)" + screen({});
    return " --- Getting element " + std::to_string(number - 1) + " ---\n" + screen({"Anna"});
}

// The session of a removal answered by the line, then X.
testsupport::Result removeat(const std::string& line)
{
    return testsupport::run({.program = PROGRAM_PATH,
                             .input = "r\n" + line + "\nx\n",
                             .files = {{"storage.dat", "Anna\n"}}});
}

const std::string asked = screen({"Anna"}) + removal;

}  // namespace

TEST(Readnumber, AgreesWithScanfInRange)
{
    const char* inputs[] = {
        "2",          "+2",          "-5",           "0",
        "-0",         "0x2",         "0X1a",         "-0x1F",
        "02",         "017",         "08",           "-010",
        "0x",         "0xg",         "0Xz",          "-",
        "+",          "- 5",         "+-3",          "two",
        "x5",         "  7",         "\n\n 12",      "\t\v\f\r9",
        "12abc",      "3 4",         "-2147483648",  "2147483647",
        "0x7fffffff", "-0x80000000", "017777777777", "+0",
        "-0x",        "00",          "9z",
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(testsupport::visible(input));
        int expected = 0;
        // The library's own formatted read is the reference here.
        // NOLINTNEXTLINE(cert-err34-c)
        bool converted = std::sscanf(input, "%i", &expected) == 1;
        testsupport::Result r = removeat(input);
        // No number cancels the removal: the rest of the line goes, and the
        // menu shows again.
        EXPECT_EQ(r.out, asked + (converted ? removalof(expected) : screen({"Anna"})));
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Readnumber, ClampsToTheSigned32BitRange)
{
    struct Case {
        const char* input;
        std::int64_t number;
    };
    const Case cases[] = {
        {"2147483648", INT32_MAX},   {"99999999999999999999999999", INT32_MAX},
        {"0x80000000", INT32_MAX},   {"0xFFFFFFFFFFFFFFFFFFFF", INT32_MAX},
        {"040000000000", INT32_MAX}, {"-2147483649", INT32_MIN},
        {"-0x80000001", INT32_MIN},  {"-99999999999999999999999999", INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(removeat(c.input).out, asked + removalof(c.number));
    }
}

// The byte after a sign that is no number stays for the rest of the line,
// so a line end right after it ends only that line.
TEST(Readnumber, ALoneSignLeavesItsLineEnd)
{
    testsupport::Result r = testsupport::run({.program = PROGRAM_PATH,
                                              .input = "r\n-\nr\n1\nx\n",
                                              .files = {{"storage.dat", "Anna\n"}}});
    EXPECT_EQ(r.out, asked + asked + removalof(1));
    EXPECT_EQ(r.files.at("storage.dat"), "");
}

// Input that ends within an answer ends the session as X does.
TEST(Readnumber, TheEndOfInputWithinAnAnswerEndsTheSession)
{
    for (const char* rest : {"", "  -", "\n\n", "  +"}) {
        SCOPED_TRACE(testsupport::visible(rest));
        testsupport::Result r = testsupport::run({.program = PROGRAM_PATH,
                                                  .input = std::string("r\n") + rest,
                                                  .files = {{"storage.dat", "Anna\n"}}});
        EXPECT_EQ(r.out, asked);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.files.at("storage.dat"), "Anna\n");
    }
}
