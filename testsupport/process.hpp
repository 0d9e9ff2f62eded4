// Runs a built program to its end: given standard-input bytes in, its
// standard output, standard error, exit status and left files out.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct Run {
    std::string program{};
    std::vector<std::string> args{};
    std::string input{};
    // Files placed in the working directory before the start.
    std::map<std::string, std::string> files{};
    // Working directory; empty means a fresh temporary one, removed after.
    std::string dir{};
    // When set, standard output goes to this file (e.g. /dev/full) and
    // Result::out stays empty.
    std::string stdout_path{};
    // Runs in the child just before exec, e.g. to set a resource limit.
    std::function<void()> child_setup{};
    // When not negative, the program runs as this user, with the group of
    // the same number and no others (see nobody below).
    int user = -1;
    std::chrono::milliseconds timeout{10000};
    // Under memcheck, whether valgrind watches the run: not for a tool of
    // the system's, which this suite does not check and whose calls
    // valgrind may not know (mkfs asks loop devices what backs them).
    bool memcheck = true;
};

struct Result {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when the child did not exit
    int signal = 0;   // the signal that ended the child, or 0
    bool timed_out = false;
    // Regular files in the working directory after the run.
    std::map<std::string, std::string> files;
};

Result run(const Run& request);

// One way of starting a program that reads neither its arguments nor its
// input: the fixed-output programs must print the same whichever is used.
struct Start {
    const char* name;
    std::vector<std::string> args{};
    std::string input{};
};

// An ordinary account: the tests run as root in CI, where no permission
// binds, so permission cases start the program as this user instead.
constexpr int nobody = 65534;

// Human-readable bytes for failure messages: \n, \033, \xA8 and so on.
std::string visible(const std::string& bytes);

// True when CHAINWORK_MEMCHECK is set: every program then runs under
// valgrind memcheck, unless its run says otherwise, and any error it finds
// fails the run. Tests whose child setup would also bind valgrind (an
// address-space limit) skip then.
bool under_memcheck();

// A timeout stretched for the slower runs under memcheck.
std::chrono::milliseconds scaled(std::chrono::milliseconds timeout);

// Appends what one read from the pipe fd brings to into; at the end of the
// pipe, or when reading fails, closes fd and sets it to -1.
void drain(int& fd, std::string& into);

// A program left running with all its input given, for tests that act on
// it while it runs (kill it at a chosen moment): its standard output goes
// to stdout_path, its standard error is read from err with drain().
struct Background {
    int pid = -1;
    int err = -1;
    std::string memcheck_log;
};
Background start(const std::string& program, const std::string& dir, const std::string& input,
                 const std::string& stdout_path);
// Waits for its end, killing it at the deadline, and fills the status
// fields; unless it was killed on purpose, throws with valgrind's report
// when it found an error.
void finish(Background& child, std::chrono::steady_clock::time_point deadline, Result& result,
            bool killed);

}  // namespace testsupport
