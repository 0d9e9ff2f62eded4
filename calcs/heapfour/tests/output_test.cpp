// heapfour prints "0 0 0 150" however it is started, refuses to go on when
// a block cannot be had, and says so once when the line cannot be written.
#include "fixed_output.hpp"

#include <gtest/gtest.h>

namespace {

INSTANTIATE_TEST_SUITE_P(Heapfour, FixedOutput,
                         testing::Values(FixedProgram{"heapfour", PROGRAM_PATH, "0 0 0 150"}));

// The four blocks are had before anything is printed.
INSTANTIATE_TEST_SUITE_P(Heapfour, FailingAllocation,
                         testing::Values(AllocatingProgram{
                             "heapfour", PROGRAM_PATH, 4, {"", "", "", ""}, "heap block"}));

}  // namespace
