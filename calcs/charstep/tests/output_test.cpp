// charstep prints its two number lines and the letters A and C however it
// is started, and says so once when they cannot be written.
#include "fixed_output.hpp"

#include <gtest/gtest.h>

namespace {

// The walk meets A and C only; no line end follows it.
INSTANTIATE_TEST_SUITE_P(Charstep, FixedOutput,
                         testing::Values(FixedProgram{"charstep", PROGRAM_PATH, "0 7\n0 7\nA C "}));

}  // namespace
