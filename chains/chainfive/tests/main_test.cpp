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
    Result r = run({.program = CHAINFIVE_PATH, .stdout_path = "/dev/full"});
    EXPECT_EQ(r.err, "chainfive: standard output: " + std::string(std::strerror(ENOSPC)) + "\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Chainfive, StopsAtTheElementThatCouldNotBeHad)
{
    if (!preload_takes_effect())
        GTEST_SKIP() << "a preloaded allocator cannot take effect in this build";
    // Each announcement comes before its allocation.
    const std::string announced[] = {
        "First list element defined!\n",
        "First list element defined!\n"
        "Element defined!\n",
        "First list element defined!\n"
        "Element defined!\n"
        "Element defined!\n",
        "First list element defined!\n"
        "Element defined!\n"
        "Element defined!\n"
        "Element defined!\n",
        "First list element defined!\n"
        "Element defined!\n"
        "Element defined!\n"
        "Element defined!\n"
        "Element defined!\n",
    };
    for (int failing = 1; failing <= 5; ++failing) {
        SCOPED_TRACE("element " + std::to_string(failing) + " cannot be had");
        Result r =
            run({.program = CHAINFIVE_PATH,
                 .child_setup = failing_allocation(FAILALLOC_PATH, sizeof(Element), failing)});
        EXPECT_EQ(visible(r.out), visible(announced[failing - 1]));
        EXPECT_EQ(r.err, "chainfive: out of memory\n");
        EXPECT_EQ(r.status, 1);
    }
}
