// strace, for the tests that watch a program's system calls or make one of
// them fail: where it is, whether it can trace here, a run under it, and
// the calls of its log.
#pragma once

#include "process.hpp"

#include <string>
#include <vector>

namespace testsupport {

// The first strace on PATH, as a shell finds it; "" when there is none.
std::string strace_path();

// Why strace cannot trace a program here, or "" when it can: it is not
// installed, the programs run under valgrind (whose own calls would be
// traced and injected too), or the system refuses to let it trace.
std::string strace_unusable(const std::string& strace);

// The request's program run under strace with the options given, its log
// in log and strace's own notes left out (-qq). Under the address
// sanitizer the leak check is turned off: it stops a program that finds
// itself traced.
Run traced_run(const std::string& strace, const std::string& log,
               const std::vector<std::string>& options, Run request);

// One system call of strace's log.
struct TracedCall {
    int pid = 0;  // 0 where the log has no process numbers (no -f)
    std::string name;
    std::string first;  // the first argument, as strace wrote it
    std::string line;
};

// The calls of a log, in their order: the lines "name(first, ...) = ...",
// with or without the process number -f puts in front. strace's notes on
// signals and exits, and the second half of a call it split in two
// ("<... read resumed>"), are no calls.
std::vector<TracedCall> traced_calls(const std::string& log);

}  // namespace testsupport
