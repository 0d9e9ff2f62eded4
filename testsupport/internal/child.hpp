// How the runner and the session start, wait for and check a child: not
// for the tests themselves, which use run, Session or start.
#pragma once

#include "process.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Internal: starts a child with three pipes (or stdout to a file), or
// with its standard input and output at a pseudo-terminal.
struct Child {
    int pid = -1;
    int in = -1;
    int out = -1;
    int err = -1;
    std::string memcheck_log;  // valgrind's report, when under memcheck
};
Child spawn(const std::string& program, const std::vector<std::string>& args,
            const std::string& dir, const std::string& stdout_path,
            const std::function<void()>& child_setup, int user = -1, bool memcheck = true,
            bool terminal = false);
// Waits for the child's end, killing it at the deadline; fills status fields.
void reap(int pid, std::chrono::steady_clock::time_point deadline, Result& result);
// Throws with valgrind's report when it found an error in the child.
void check_memcheck(const Child& child);

}  // namespace testsupport
