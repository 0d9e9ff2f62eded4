// chainthree through its real process.
#include "element.hpp"
#include "preload.hpp"
#include "process.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

using namespace testsupport;

TEST(Chainthree, WritesThreeAnnouncementsOnOneUnendedLine)
{
    Result r = run({.program = CHAINTHREE_PATH});
    // The announcements carry no line end, so they run together, and a line end added anywhere
    // would fail the comparison.
    EXPECT_EQ(visible(r.out),
              visible("First list element defined!Element defined!Element defined!"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(Chainthree, UnwritableOutputIsReportedOnce)
{
    Result r = run({.program = CHAINTHREE_PATH, .stdout_path = "/dev/full"});
    // The text is so short that the failure may show only when the stream is flushed at the end;
    // the message and status 1 must still come, and the message just once.
    EXPECT_EQ(r.err, "chainthree: standard output: " + std::string(std::strerror(ENOSPC)) + "\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Chainthree, StopsAtTheElementThatCouldNotBeHad)
{
    if (!preload_takes_effect())
        GTEST_SKIP() << "a preloaded allocator cannot take effect in this build";
    // Each announcement comes before its allocation.
    const std::string announced[] = {
        "First list element defined!",
        "First list element defined!Element defined!",
        "First list element defined!Element defined!Element defined!",
    };
    // Counts elements from 1 while announced counts from 0, hence the index failing - 1. With
    // failing at 2 the output holds two announcements, the second for the element that was
    // refused.
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE("element " + std::to_string(failing) + " cannot be had");
        Result r =
            run({.program = CHAINTHREE_PATH,
                 .child_setup = failing_allocation(FAILALLOC_PATH, sizeof(Element), failing)});
        EXPECT_EQ(visible(r.out), visible(announced[failing - 1]));
        EXPECT_EQ(r.err, "chainthree: out of memory\n");
        EXPECT_EQ(r.status, 1);
    }
}
