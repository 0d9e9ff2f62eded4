// chainfive through its real process: its ten lines, a full standard
// output, and each element that cannot be had.
#include "element.hpp"
#include "fixed_output.hpp"

#include <gtest/gtest.h>

namespace {

const char* const defined[] = {"First list element defined!\n", "Element defined!\n",
                               "Element defined!\n", "Element defined!\n", "Element defined!\n"};

// The announcements of the first n elements.
std::string announced(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += defined[i];
    return text;
}

INSTANTIATE_TEST_SUITE_P(Chainfive, FixedOutput,
                         testing::Values(FixedProgram{"chainfive", PROGRAM_PATH,
                                                      announced(5) + "1 2 3 4 5 \n"
                                                                     "Element deleted and freed!\n"
                                                                     "2 3 4 5 \n"
                                                                     "Elements swaped!\n"
                                                                     "3 2 4 5 \n"}));

// Each announcement comes before its allocation; the element's header
// gives the size of the requests.
INSTANTIATE_TEST_SUITE_P(Chainfive, FailingAllocation,
                         testing::Values(AllocatingProgram{
                             "chainfive",
                             PROGRAM_PATH,
                             sizeof(Element),
                             {announced(1), announced(2), announced(3), announced(4), announced(5)},
                             "new element"}));

}  // namespace
