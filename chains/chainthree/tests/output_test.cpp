// chainthree through its real process: its one unended line, a full
// standard output, and each element that cannot be had.
#include "element.hpp"
#include "fixed_output.hpp"

#include <gtest/gtest.h>

namespace {

INSTANTIATE_TEST_SUITE_P(Chainthree, FixedOutput,
                         testing::Values(FixedProgram{
                             "chainthree", PROGRAM_PATH,
                             "First list element defined!Element defined!Element defined!"}));

// Each announcement comes before its allocation; the element's header
// gives the size of the requests.
INSTANTIATE_TEST_SUITE_P(Chainthree, FailingAllocation,
                         testing::Values(AllocatingProgram{
                             "chainthree",
                             PROGRAM_PATH,
                             sizeof(Element),
                             {
                                 "First list element defined!",
                                 "First list element defined!Element defined!",
                                 "First list element defined!Element defined!Element defined!",
                             },
                             "new element"}));

}  // namespace
