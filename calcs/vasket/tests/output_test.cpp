// vasket prints the same table however it is started, and says so once
// when the table cannot be written.
#include "fixed_output.hpp"
#include "process.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string table =
    "*****   Multiplication Table   *****\n"
    "   |    1    2    3    4    5    6    7    8    9   10\n"
    "-------------------------------------------------------\n"
    " 1 |    1    2    3    4    5    6    7    8    9   10\n"
    " 2 |    2    4    6    8   10   12   14   16   18   20\n"
    " 3 |    3    6    9   12   15   18   21   24   27   30\n"
    " 4 |    4    8   12   16   20   24   28   32   36   40\n"
    " 5 |    5   10   15   20   25   30   35   40   45   50\n"
    " 6 |    6   12   18   24   30   36   42   48   54   60\n"
    " 7 |    7   14   21   28   35   42   49   56   63   70\n"
    " 8 |    8   16   24   32   40   48   56   64   72   80\n"
    " 9 |    9   18   27   36   45   54   63   72   81   90\n"
    "10 |   10   20   30   40   50   60   70   80   90  100";

// The manual page's figures, taken from what the program printed: 697
// bytes, the last of them no line end.
TEST(VasketTable, Prints697BytesAndNoFinalLineEnd)
{
    testsupport::Result result = testsupport::run({.program = PROGRAM_PATH});
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.out.size(), 697u);
    ASSERT_FALSE(result.out.empty());
    EXPECT_NE(result.out.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(Vasket, FixedOutput,
                         testing::Values(FixedProgram{"vasket", PROGRAM_PATH, table}));

}  // namespace
