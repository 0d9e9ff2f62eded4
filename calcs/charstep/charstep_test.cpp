// charstep prints its two number lines and the letters A and C however it
// is started, and says so once when they cannot be written.
#include "process.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::visible;

const testsupport::Start starts[] = {
    {"no arguments, no input", {}, ""},
    {"with arguments", {"ABCD", "2"}, ""},
    {"with input waiting", {}, "EFGH\n"},
    {"with both", {"-"}, "0 7\n"},
};

TEST(Charstep, PrintsTheSameTwelveBytesWhateverItIsGiven)
{
    for (const testsupport::Start& start : starts) {
        SCOPED_TRACE(start.name);
        auto result =
            testsupport::run({.program = CHARSTEP_PATH, .args = start.args, .input = start.input});
        // The walk meets A and C only; no line end follows it.
        EXPECT_EQ(visible(result.out), visible("0 7\n0 7\nA C "));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

TEST(Charstep, ReportsAFullOutputOnce)
{
    auto result = testsupport::run({.program = CHARSTEP_PATH, .stdout_path = "/dev/full"});
    EXPECT_EQ(result.err, "charstep: standard output: No space left on device\n");
    EXPECT_EQ(result.status, 1);
}

}  // namespace
