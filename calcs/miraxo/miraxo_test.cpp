// miraxo prints the 32 bits of 137.283 however it is started, and says so
// once when they cannot be written.
#include "process.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const testsupport::Start starts[] = {
    {"no arguments, no input", {}, ""},
    {"with arguments", {"1.5", "-v"}, ""},
    {"with input waiting", {}, "137.283\n"},
    {"with both", {"x"}, "0\n1\n"},
};

TEST(Miraxo, PrintsThePatternWhateverItIsGiven)
{
    for (const testsupport::Start& start : starts) {
        SCOPED_TRACE(start.name);
        auto result =
            testsupport::run({.program = MIRAXO_PATH, .args = start.args, .input = start.input});
        // 0x43094873: sign 0, exponent 10000110, fraction
        // 00010010100100001110011, and no line end.
        EXPECT_EQ(result.out, "01000011000010010100100001110011");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

TEST(Miraxo, ReportsAFullOutputOnce)
{
    auto result = testsupport::run({.program = MIRAXO_PATH, .stdout_path = "/dev/full"});
    EXPECT_EQ(result.err, "miraxo: standard output: No space left on device\n");
    EXPECT_EQ(result.status, 1);
}

}  // namespace
