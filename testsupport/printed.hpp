// What a function called in the test's own process writes to standard
// output, for the unit tests of operations that announce what they do.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace testsupport {

// Runs the operation and returns what it printed.
template <typename F>
std::string printed(F operation)
{
    testing::internal::CaptureStdout();
    operation();
    // What the stream still buffers belongs to the capture, not to the
    // output after it.
    (void)std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace testsupport
