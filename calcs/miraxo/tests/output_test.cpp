// miraxo prints the 32 bits of 137.283 however it is started, and says so
// once when they cannot be written.
#include "fixed_output.hpp"

#include <gtest/gtest.h>

namespace {

// 0x43094873: sign 0, exponent 10000110, fraction 00010010100100001110011,
// and no line end.
INSTANTIATE_TEST_SUITE_P(Miraxo, FixedOutput,
                         testing::Values(FixedProgram{"miraxo", PROGRAM_PATH,
                                                      "01000011000010010100100001110011"}));

}  // namespace
