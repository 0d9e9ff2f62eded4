// The tests every fixed-output program shares, written once: the same
// bytes however the program is started, a full standard output reported
// once, and, for the programs that allocate, a refused allocation that
// stops the program before the block is used. Each program's tests
// instantiate them with its own data; the suites are FixedOutput and
// FailingAllocation.
#pragma once

#include "preload.hpp"
#include "process.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

// A fixed-output program and the bytes it prints.
struct FixedProgram {
    std::string name;  // as its messages begin
    std::string path;
    std::string out;  // the whole of standard output
};

// Ways of starting a program that reads neither its arguments nor its
// input; it must print the same whichever is used.
inline const testsupport::Start fixed_starts[] = {
    {"no arguments, no input", {}, ""},
    {"a word and a number", {"ABCD", "2"}, ""},
    {"two numbers", {"4", "150"}, ""},
    {"a number and an option", {"1.5", "-v"}, ""},
    {"options", {"7", "-x", "--help"}, ""},
    {"a line of letters waiting", {}, "EFGH\n"},
    {"a line of numbers waiting", {}, "1 2 3\n"},
    {"a number waiting", {}, "137.283\n"},
    {"several lines waiting", {}, "5\n10\nq\n"},
    {"a dash and a line", {"-"}, "0 7\n"},
    {"an option and a number", {"-n"}, "150\n"},
    {"a word and two lines", {"x"}, "0\n1\n"},
    {"a word and a letter", {"table"}, "x\n"},
};

class FixedOutput : public testing::TestWithParam<FixedProgram> {};

TEST_P(FixedOutput, PrintsTheSameBytesWhateverItIsGiven)
{
    const FixedProgram& program = GetParam();
    for (const testsupport::Start& start : fixed_starts) {
        SCOPED_TRACE(start.name);
        auto result =
            testsupport::run({.program = program.path, .args = start.args, .input = start.input});
        EXPECT_EQ(testsupport::visible(result.out), testsupport::visible(program.out));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

TEST_P(FixedOutput, ReportsAFullOutputOnce)
{
    const FixedProgram& program = GetParam();
    auto result = testsupport::run({.program = program.path, .stdout_path = "/dev/full"});
    EXPECT_EQ(result.err, program.name + ": standard output: No space left on device\n");
    EXPECT_EQ(result.status, 1);
}

// A program whose allocations of one size can each be refused.
struct AllocatingProgram {
    std::string name;
    std::string path;
    std::size_t size;  // of every request counted
    // What is on standard output when request n + 1 is refused; one entry
    // a request the program makes.
    std::vector<std::string> out_before;
    std::string what;  // what failed, as the message on standard error says
};

class FailingAllocation : public testing::TestWithParam<AllocatingProgram> {};
// The programs that allocate nothing have no instance of it.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FailingAllocation);

TEST_P(FailingAllocation, StopsBeforeUsingABlockThatCouldNotBeHad)
{
    if (!testsupport::preload_takes_effect())
        GTEST_SKIP() << "a preloaded allocator cannot take effect in this build";
    const AllocatingProgram& program = GetParam();
    for (std::size_t refused = 1; refused <= program.out_before.size(); ++refused) {
        SCOPED_TRACE("request " + std::to_string(refused) + " is refused");
        auto result = testsupport::run({
            .program = program.path,
            .child_setup = testsupport::failing_allocation(FAILALLOC_PATH, program.size,
                                                           static_cast<int>(refused)),
        });
        EXPECT_EQ(testsupport::visible(result.out),
                  testsupport::visible(program.out_before[refused - 1]));
        EXPECT_EQ(result.err, program.name + ": " + program.what + ": Cannot allocate memory\n");
        EXPECT_EQ(result.status, 1);
    }
}

// A parameter shows as its program's name, in failure messages and in the
// names ctest lists the tests under.
inline void PrintTo(const FixedProgram& program, std::ostream* os)
{
    *os << program.name;
}
inline void PrintTo(const AllocatingProgram& program, std::ostream* os)
{
    *os << program.name;
}
