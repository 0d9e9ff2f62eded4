// Runs a program with one of its allocations failing, through the
// failalloc library preloaded into it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace testsupport {

// A child setup (Run::child_setup) that preloads library, the built
// failalloc, so that the program's request number at (counting from 1)
// among its malloc and calloc requests of size bytes fails.
std::function<void()> failing_allocation(const std::string& library, std::size_t size, int at);

// The same, counting requests of any size, but only from the first made
// once the file armed exists; the refused one makes armed + ".refused".
std::function<void()> failing_allocation_after(const std::string& library, const std::string& armed,
                                               int at);

// False where a preloaded allocator cannot take effect: clang's
// AddressSanitizer links its own into the program, and under memcheck
// valgrind's stands in for every other.
bool preload_takes_effect();

}  // namespace testsupport
