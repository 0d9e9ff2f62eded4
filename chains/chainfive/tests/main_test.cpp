// chainfive through its real process.
#include "element.hpp"
#include "preload.hpp"
#include "process.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

using namespace testsupport;

TEST(Chainfive, WritesTheTenLines)
{
    Result r = run({.program = CHAINFIVE_PATH});
    // The three lists follow one chain: 1 2 3 4 5 loses its first element and becomes 2 3 4 5,
    // then its first two change places and give 3 2 4 5.
    EXPECT_EQ(visible(r.out), visible("First list element defined!\n"
                                      "Element defined!\n"
                                      "Element defined!\n"
                                      "Element defined!\n"
                                      "Element defined!\n"
                                      "1 2 3 4 5 \n"
                                      "Element deleted and freed!\n"
                                      "2 3 4 5 \n"
                                      "Elements swaped!\n"
                                      "3 2 4 5 \n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(Chainfive, UnwritableOutputIsReportedOnce)
{
    // Every write to /dev/full fails with ENOSPC, which is the reason expected in the message.
    Result r = run({.program = CHAINFIVE_PATH, .stdout_path = "/dev/full"});
    // Comparing the whole of standard error also catches a second report. The reason comes from
    // strerror, so the test follows the C library's wording.
    EXPECT_EQ(r.err, "chainfive: standard output: " + std::string(std::strerror(ENOSPC)) + "\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Chainfive, StopsAtTheElementThatCouldNotBeHad)
{
    if (!preload_takes_effect())
        GTEST_SKIP() << "a preloaded allocator cannot take effect in this build";
    // Each announcement comes before its allocation.
    const struct {
        // Counts elements from 1. The output expected beside it includes the announcement of the
        // failing element itself, so 3 goes with three lines.
        int failing;
        const char* out;
    } cases[] = {
        {1, "First list element defined!\n"},
        {2, "First list element defined!\nElement defined!\n"},
        {3, "First list element defined!\nElement defined!\nElement defined!\n"},
        {4, "First list element defined!\nElement defined!\nElement defined!\nElement defined!\n"},
        {5,
         "First list element defined!\nElement defined!\nElement defined!\nElement defined!\n"
         "Element defined!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("element " + std::to_string(c.failing) + " cannot be had");
        // Each case runs a new process, so the count of allocations starts afresh. The size is
        // taken from the program's own Element, and a changed struct therefore needs no change
        // here.
        Result r =
            run({.program = CHAINFIVE_PATH,
                 .child_setup = failing_allocation(FAILALLOC_PATH, sizeof(Element), c.failing)});
        EXPECT_EQ(visible(r.out), visible(c.out));
        EXPECT_EQ(r.err, "chainfive: out of memory\n");
        EXPECT_EQ(r.status, 1);
    }
}
