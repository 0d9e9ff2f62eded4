#include "process.hpp"

#include "internal/child.hpp"
#include "tempdir.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

namespace {

void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void make_pipe(int fds[2])
{
    if (pipe2(fds, O_CLOEXEC) != 0)
        fail("pipe");
}

int remaining_ms(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// valgrind's reports go here, outside the program's working directory,
// so the files a test looks at stay the program's own. A program run as
// another user writes its report here too.
const std::string& memcheck_log_dir()
{
    static TempDir logs;
    static bool shared = chmod(logs.path().c_str(), 01777) == 0;
    (void)shared;
    return logs.path();
}

// The child starts as a user's shell would start it: every signal at its
// default action and none blocked, whatever the test runner set for itself.
void default_signals()
{
    for (int number = 1; number < NSIG; number++)
        if (number != SIGKILL && number != SIGSTOP)
            (void)signal(number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    (void)sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Drops root for the given user and its group; false when that failed.
bool become(int user)
{
    auto id = static_cast<uid_t>(user);
    return setgroups(0, nullptr) == 0 && setgid(id) == 0 && setuid(id) == 0;
}

}  // namespace

bool under_memcheck()
{
    const char* flag = std::getenv("CHAINWORK_MEMCHECK");
    return flag != nullptr && *flag != '\0';
}

std::chrono::milliseconds scaled(std::chrono::milliseconds timeout)
{
    return under_memcheck() ? timeout * 20 : timeout;
}

void check_memcheck(const Child& child)
{
    if (child.memcheck_log.empty() || !exists(child.memcheck_log))
        return;
    std::string report = read_file(child.memcheck_log);
    if (!report.empty())
        throw std::runtime_error("memcheck found errors:\n" + report);
}

namespace {

// The command line: the program and its arguments, under valgrind when
// memcheck watches the run, its report then named in memcheck_log.
std::vector<std::string> command(const std::string& program, const std::vector<std::string>& args,
                                 bool memcheck, std::string& memcheck_log)
{
    static int runs = 0;
    std::vector<std::string> words;
    if (memcheck && under_memcheck()) {
        memcheck_log =
            memcheck_log_dir() + "/run." + std::to_string(getpid()) + "." + std::to_string(++runs);
        // Leaks are not errors here: several programs leave their chains
        // to the operating system at exit, as they are meant to. No
        // debugger attaches, so valgrind makes no files of its own in
        // /tmp, where one killed earlier may have left some at this
        // process number.
        words = {"/usr/bin/valgrind",         "--quiet",   "--tool=memcheck",
                 "--leak-check=no",           "--vgdb=no", "--error-exitcode=99",
                 "--log-file=" + memcheck_log};
    }
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// A pseudo-terminal in raw mode: the bytes pass it as they are, both
// ways, with no echo, no line editing and no signal keys, and a program
// that asks is told that it is a terminal.
void open_terminal(int& master, int& slave)
{
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        fail("posix_openpt");
    const char* name = ptsname(master);
    slave = name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (slave < 0)
        fail("open the pseudo-terminal");
    termios mode{};
    if (tcgetattr(slave, &mode) != 0)
        fail("tcgetattr");
    cfmakeraw(&mode);
    if (tcsetattr(slave, TCSANOW, &mode) != 0)
        fail("tcsetattr");
}

// The child's side, after fork: only plain system calls from here on. At
// a terminal, in and out are the terminal, which becomes the controlling
// one of a session of the child's own, as a login's is.
[[noreturn]] void become_program(char* const argv[], int in, int out, int err,
                                 const std::string& dir, const std::string& stdout_path,
                                 const std::function<void()>& child_setup, int user, bool terminal)
{
    if (terminal && (setsid() < 0 || ioctl(in, TIOCSCTTY, 0) != 0))
        _exit(126);
    dup2(in, 0);
    if (stdout_path.empty()) {
        dup2(out, 1);
    } else {
        int fd = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            _exit(126);
        dup2(fd, 1);
    }
    dup2(err, 2);
    // The folder is entered as the user, so one it may not enter fails.
    if (user >= 0 && !become(user))
        _exit(126);
    if (chdir(dir.c_str()) != 0)
        _exit(126);
    // Nothing the test runner holds open reaches the program.
    (void)close_range(3, ~0U, 0);
    default_signals();
    if (child_setup)
        child_setup();
    execv(argv[0], argv);
    _exit(127);
}

}  // namespace

Child spawn(const std::string& program, const std::vector<std::string>& args,
            const std::string& dir, const std::string& stdout_path,
            const std::function<void()>& child_setup, int user, bool memcheck, bool terminal)
{
    int in[2], out[2], err[2];
    if (terminal) {
        // The child's ends are the terminal, ours its master twice, so
        // that input and output are closed apart as with pipes.
        open_terminal(in[1], in[0]);
        out[0] = fcntl(in[1], F_DUPFD_CLOEXEC, 0);
        out[1] = in[0];
        if (out[0] < 0)
            fail("dup");
    } else {
        make_pipe(in);
        make_pipe(out);
    }
    make_pipe(err);

    std::string memcheck_log;
    std::vector<std::string> words = command(program, args, memcheck, memcheck_log);
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0)
        become_program(argv.data(), in[0], out[1], err[1], dir, stdout_path, child_setup, user,
                       terminal);

    close(in[0]);
    if (out[1] != in[0])
        close(out[1]);
    close(err[1]);
    // Writing to a child that has already ended must not kill the test.
    std::signal(SIGPIPE, SIG_IGN);
    return Child{pid, in[1], out[0], err[0], memcheck_log};
}

void drain(int& fd, std::string& into)
{
    char buffer[65536];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
        close(fd);
        fd = -1;
    }
}

void reap(int pid, std::chrono::steady_clock::time_point deadline, Result& result)
{
    int wstatus = 0;
    for (;;) {
        pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid)
            break;
        if (done < 0)
            fail("waitpid");
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.signal = WTERMSIG(wstatus);
}

Background start(const std::string& program, const std::string& dir, const std::string& input,
                 const std::string& stdout_path)
{
    Child child = spawn(program, {}, dir, stdout_path, nullptr);
    if (child.out >= 0)
        close(child.out);
    for (std::size_t done = 0; done < input.size();) {
        ssize_t n = write(child.in, input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("write to " + program);
        done += static_cast<std::size_t>(n);
    }
    close(child.in);
    return Background{child.pid, child.err, child.memcheck_log};
}

void finish(Background& child, std::chrono::steady_clock::time_point deadline, Result& result,
            bool killed)
{
    if (child.err >= 0) {
        close(child.err);
        child.err = -1;
    }
    reap(child.pid, deadline, result);
    if (!killed)
        check_memcheck(Child{child.pid, -1, -1, -1, child.memcheck_log});
}

namespace {

// Feeds the child its input while its output and errors are read, so a
// program that writes much before it reads cannot dead-lock against us;
// until both end, or the deadline.
void exchange(Child& child, const std::string& input,
              std::chrono::steady_clock::time_point deadline, Result& result)
{
    size_t written = 0;
    if (input.empty()) {
        close(child.in);
        child.in = -1;
    } else {
        fcntl(child.in, F_SETFL, O_NONBLOCK);
    }
    while (child.out >= 0 || child.err >= 0) {
        // A closed end has -1, which poll passes over.
        pollfd fds[3] = {{child.in, POLLOUT, 0}, {child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
        int ready = poll(fds, 3, remaining_ms(deadline));
        if (ready < 0 && errno != EINTR)
            fail("poll");
        if (ready == 0) {
            result.timed_out = true;
            kill(child.pid, SIGKILL);
            break;
        }
        if (child.in >= 0 && fds[0].revents) {
            ssize_t n = write(child.in, input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            // A child that stopped reading, or all of it written: close, so
            // the child sees the end of its input.
            if ((n < 0 && errno != EAGAIN) || written == input.size()) {
                close(child.in);
                child.in = -1;
            }
        }
        if (child.out >= 0 && fds[1].revents)
            drain(child.out, result.out);
        if (child.err >= 0 && fds[2].revents)
            drain(child.err, result.err);
    }
}

}  // namespace

Result run(const Run& request)
{
    std::optional<TempDir> fresh;
    std::string dir = request.dir;
    if (dir.empty()) {
        fresh.emplace();
        dir = fresh->path();
    }
    for (const auto& [name, bytes] : request.files)
        write_file((std::filesystem::path(dir) / name).string(), bytes);

    auto deadline = std::chrono::steady_clock::now() + scaled(request.timeout);
    Child child = spawn(request.program, request.args, dir, request.stdout_path,
                        request.child_setup, request.user, request.memcheck);
    Result result;
    exchange(child, request.input, deadline, result);
    for (int fd : {child.in, child.out, child.err})
        if (fd >= 0)
            close(fd);

    reap(child.pid, deadline, result);
    check_memcheck(child);
    result.files = regular_files(dir);
    return result;
}

std::string visible(const std::string& bytes)
{
    std::string shown;
    for (unsigned char c : bytes) {
        if (c == '\n') {
            shown += "\\n\n";
        } else if (c == '\\') {
            shown += "\\\\";
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

}  // namespace testsupport
