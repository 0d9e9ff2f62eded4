// chainthree through its real process.
#include "process.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

using namespace testsupport;

TEST(Chainthree, WritesThreeAnnouncementsOnOneUnendedLine)
{
    Result r = run({.program = CHAINTHREE_PATH});
    EXPECT_EQ(visible(r.out), visible("First list element defined!Element defined!Element defined!"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(Chainthree, UnwritableOutputIsReportedOnce)
{
    Result r = run({.program = CHAINTHREE_PATH, .stdout_path = "/dev/full"});
    EXPECT_EQ(r.err, "chainthree: standard output: " + std::string(std::strerror(ENOSPC)) + "\n");
    EXPECT_EQ(r.status, 1);
}
