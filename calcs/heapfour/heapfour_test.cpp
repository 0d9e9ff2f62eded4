// heapfour prints "0 0 0 150" however it is started, refuses to go on when
// a block cannot be had, and says so once when the line cannot be written.
#include "preload.hpp"
#include "process.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::visible;

// heapfour's main takes no arguments and never reads standard input, so each of these starts must
// give the same output and status.
const testsupport::Start starts[] = {
    {"no arguments, no input", {}, ""},
    {"with arguments", {"4", "150"}, ""},
    {"with input waiting", {}, "1 2 3\n"},
    {"with both", {"-n"}, "150\n"},
};

TEST(Heapfour, PrintsZeroFilledBlocksAnd150WhateverItIsGiven)
{
    for (const testsupport::Start& start : starts) {
        SCOPED_TRACE(start.name);
        auto result =
            testsupport::run({.program = HEAPFOUR_PATH, .args = start.args, .input = start.input});
        EXPECT_EQ(visible(result.out), visible("0 0 0 150"));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

TEST(Heapfour, ReportsAFullOutputOnce)
{
    // /dev/full can be opened but refuses each write, so the buffered line fails only when
    // closeout flushes it, and the status becomes 1.
    auto result = testsupport::run({.program = HEAPFOUR_PATH, .stdout_path = "/dev/full"});
    EXPECT_EQ(result.err, "heapfour: standard output: No space left on device\n");
    EXPECT_EQ(result.status, 1);
}

TEST(Heapfour, StopsBeforeUsingABlockThatCouldNotBeHad)
{
    // Without the preload all four requests would succeed and the runs below would print the line
    // instead of failing.
    if (!testsupport::preload_takes_effect())
        GTEST_SKIP() << "a preloaded allocator cannot take effect in this build";
    // One run for each of the four newblock calls, each asking for 4 bytes; the fourth shows that
    // even the last block is had before printing.
    for (int failing = 1; failing <= 4; ++failing) {
        SCOPED_TRACE("request " + std::to_string(failing) + " fails");
        auto result = testsupport::run({
            .program = HEAPFOUR_PATH,
            .child_setup = testsupport::failing_allocation(FAILALLOC_PATH, 4, failing),
        });
        EXPECT_EQ(visible(result.out), "");
        EXPECT_EQ(result.err, "heapfour: out of memory\n");
        EXPECT_EQ(result.status, 1);
    }
}

}  // namespace
