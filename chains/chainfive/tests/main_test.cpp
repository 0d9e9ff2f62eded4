// chainfive through its real process.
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
