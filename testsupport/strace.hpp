// strace, for the tests that watch a program's system calls or make one of
// them fail: where it is, whether it can trace here, a run under it, and
// the calls of its log.
#pragma once

#include "process.hpp"
#include "session.hpp"
#include "tempdir.hpp"

#include <initializer_list>
#include <memory>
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

// A session with the program under strace, which holds one call at its
// entry for a while (hold is what strace's -e inject= takes, such as
// "renameat:delay_enter=3000000:when=1"), so that a test can act in that
// moment as another program would.
class HeldSession {
public:
    HeldSession(const std::string& strace, const std::string& program, const std::string& dir,
                const std::string& hold);
    HeldSession(const HeldSession&) = delete;
    HeldSession& operator=(const HeldSession&) = delete;

    Session& session() { return *session_; }
    // The traced program's pid, once strace has logged a call; else 0.
    int pid() const;
    // Waits until the program is held at the entry of the call (a SYS_
    // number), or of any of the calls, as /proc tells; false after a few
    // seconds.
    bool heldat(long call) const;
    bool heldat(std::initializer_list<long> calls) const;

private:
    TempDir logs_;
    std::vector<std::string> args_;
    std::vector<char*> argv_;
    std::unique_ptr<Session> session_;
};

}  // namespace testsupport
