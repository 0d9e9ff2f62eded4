/*
 * Runs programs under strace, either to log their system calls or to hold them at a chosen one.
 * The path from strace_path() goes through strace_unusable(), whose empty answer means tracing
 * works here, and then into traced_run(), which rewrites a Run so that strace starts its program;
 * traced_calls() parses the resulting log. HeldSession instead starts strace inside a Session and
 * watches the traced program through /proc.
 */
#include "strace.hpp"

#include "sanitizer.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include <unistd.h>

namespace testsupport {

// The first executable match in PATH order wins; with none, the empty result makes
// strace_unusable() report that strace is not installed.
std::string strace_path()
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty entry is the current folder, as for the shell.
        std::string candidate = (folder.empty() ? "." : folder) + "/strace";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

std::string strace_unusable(const std::string& strace)
{
    if (strace.empty())
        return "strace is not installed";
    if (under_memcheck())
        return "strace and valgrind would both trace the program";
    // An installed strace may still be refused the right to trace, as in some containers, so a
    // trivial program is traced for real.
    Result probe = run({strace, {"-f", "-qq", "-o", "/dev/null", "/bin/true"}});
    if (probe.status != 0)
        return "strace cannot trace here: " + probe.err;
    return "";
}

Run traced_run(const std::string& strace, const std::string& log,
               const std::vector<std::string>& options, Run request)
{
    std::vector<std::string> args = {"-qq", "-o", log};
    if (address_sanitizer) {
        const char* set = std::getenv("ASAN_OPTIONS");
        std::string asan = "ASAN_OPTIONS=";
        // LeakSanitizer does not work under ptrace. The setting goes last because a later option
        // overrides an earlier one: "abort_on_error=1" becomes "abort_on_error=1:detect_leaks=0".
        asan += set != nullptr ? std::string(set) + ":detect_leaks=0" : "detect_leaks=0";
        args.insert(args.end(), {"-E", asan});
    }
    // strace's own options must precede the program, as it passes everything after that name on.
    // The request's program and arguments are copied before they are overwritten below.
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(request.program);
    args.insert(args.end(), request.args.begin(), request.args.end());
    request.program = strace;
    request.args = args;
    return request;
}

namespace {

// Lines such as "+++ exited with 0 +++" or "<... read resumed>" do not begin with such a byte, so
// traced_calls() finds no name and skips them.
bool namebyte(char c)
{
    return std::islower(static_cast<unsigned char>(c)) ||
           std::isdigit(static_cast<unsigned char>(c)) || c == '_';
}

}  // namespace

std::vector<TracedCall> traced_calls(const std::string& log)
{
    std::vector<TracedCall> calls;
    std::stringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        TracedCall call;
        std::size_t at = 0;
        while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])))
            at++;
        if (at > 0) {
            // A process number stands apart from the call.
            if (at == line.size() || line[at] != ' ')
                continue;
            call.pid = std::stoi(line.substr(0, at));
            at = line.find_first_not_of(' ', at);
        }
        std::size_t name = at;
        while (at < line.size() && namebyte(line[at]))
            at++;
        if (at == name || at == line.size() || line[at] != '(')
            continue;
        // In "12 close(3 <unfinished ...>" neither a comma nor a parenthesis follows, so the
        // marker ends the argument and first is "3". For "getpid()" it is empty.
        std::size_t end = line.find_first_of(",)", at);
        if (end == std::string::npos)
            end = line.find(" <unfinished", at);
        if (end == std::string::npos)
            continue;
        call.name = line.substr(name, at - name);
        call.first = line.substr(at + 1, end - at - 1);
        call.line = line;
        calls.push_back(call);
    }
    return calls;
}

HeldSession::HeldSession(const std::string& strace, const std::string& program,
                         const std::string& dir, const std::string& hold)
{
    const std::string call = hold.substr(0, hold.find(':'));
    args_ = {strace,           "-f",   "-qq", "-o", logs_.file("log"), "-e", "trace=" + call, "-e",
             "inject=" + hold, program};
    // argv_ points into the strings of args_, so args_ must not change from here on.
    for (std::string& arg : args_)
        argv_.push_back(arg.data());
    argv_.push_back(nullptr);
    // strace takes the place of the program the session would start.
    session_ = std::make_unique<Session>(program, dir, -1, [this] {
        execv(argv_[0], argv_.data());
        // Reached only when execv fails. Leaving at once keeps the program from being started
        // untraced, and _exit does not flush stdio buffers copied from the parent.
        _exit(127);
    });
}

int HeldSession::pid() const
{
    const std::string log = logs_.file("log");
    if (!exists(log))
        return 0;
    // With -f, strace begins each log line with the process number, and strtol stops after it. An
    // empty log gives 0, like a missing one. The Session's own child is strace, not this process.
    return static_cast<int>(std::strtol(read_file(log).c_str(), nullptr, 10));
}

bool HeldSession::heldat(long call) const
{
    // The braces select the initializer_list overload; without them this would call itself.
    return heldat({call});
}

bool HeldSession::heldat(std::initializer_list<long> calls) const
{
    // Up to 500 tries with 10 ms between them, so about five seconds; the pid is read afresh each
    // time because the log may not have been written yet.
    for (int tries = 0; tries < 500; tries++) {
        const std::string now =
            pid() > 0 ? "/proc/" + std::to_string(pid()) + "/syscall" : std::string();
        std::string state = !now.empty() && exists(now) ? read_file(now) : "";
        // "running" while it runs; the call's number and arguments while
        // it is stopped or blocked in a call.
        long number = std::strtol(state.c_str(), nullptr, 10);
        // strtol turns "running" into 0, which is a real call number (read on x86-64), so that
        // state is ruled out by its text.
        if (!state.empty() && state.compare(0, 7, "running") != 0 &&
            std::find(calls.begin(), calls.end(), number) != calls.end())
            return true;
        usleep(10000);
    }
    return false;
}

}  // namespace testsupport
