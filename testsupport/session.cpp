/*
 * Runs a child program interactively, with the waiting methods doing the reading themselves.
 * Output is read only in pump(), which polls the child's two output descriptors and appends to
 * out_ and err_; the waits call it in a loop against a deadline and search those buffers. A
 * descriptor of -1 counts as closed. finish() reaps the child and sets finished_; without that,
 * the destructor kills it.
 */
#include "session.hpp"

#include "internal/child.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

Session::Session(const std::string& program, const std::string& dir, int user,
                 const std::function<void()>& child_setup)
    : child_(std::make_unique<Child>(spawn(program, {}, dir, "", child_setup, user)))
{
}

Session::Session(const std::string& program, const std::string& dir, AtTerminal)
    : child_(std::make_unique<Child>(spawn(program, {}, dir, "", nullptr, -1, true, true)))
{
}

// Defined here because the unique_ptr can delete a Child only where that type is complete, and
// session.hpp merely declares it.
Session::~Session()
{
    // Once finish() has reaped the child, its pid may belong to another process and must not be
    // signalled.
    if (!finished_) {
        kill(child_->pid, SIGKILL);
        waitpid(child_->pid, nullptr, 0);
    }
    for (int fd : {child_->in, child_->out, child_->err})
        if (fd >= 0)
            close(fd);
}

bool Session::pump(int timeout_ms)
{
    pollfd fds[2];
    int count = 0;
    if (child_->out >= 0)
        fds[count++] = {child_->out, POLLIN, 0};
    if (child_->err >= 0)
        fds[count++] = {child_->err, POLLIN, 0};
    if (count == 0)
        return false;
    int ready = poll(fds, static_cast<nfds_t>(count), timeout_ms);
    // A timeout and an interrupted poll both count as still open; the callers' own deadlines end
    // their loops.
    if (ready <= 0)
        return true;
    for (int i = 0; i < count; ++i) {
        // Any event counts, not just POLLIN: a hang-up must reach drain() too, which then meets
        // the end and sets the descriptor to -1.
        if (!fds[i].revents)
            continue;
        if (fds[i].fd == child_->out)
            drain(child_->out, out_);
        else
            drain(child_->err, err_);
    }
    return child_->out >= 0 || child_->err >= 0;
}

bool Session::wait_for(const std::string& text, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
    for (;;) {
        size_t found = out_.find(text, consumed_);
        if (found != std::string::npos) {
            // After "Name? Age? ", waiting for "Age?" finds it at 6 and sets consumed_ to 10, so
            // the next search starts at the last space.
            consumed_ = found + text.size();
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // The final read can bring the text while pump() returns false, so the buffer is searched
        // once more; the next round then consumes the match.
        if (!pump(static_cast<int>(left.count())) &&
            out_.find(text, consumed_) == std::string::npos)
            return false;
    }
}

bool Session::wait_for_error(const std::string& text, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
    // This searches all of err_ and consumes nothing, so text that an earlier wait found matches
    // again at once.
    while (err_.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !pump(static_cast<int>(left.count())))
            return err_.find(text) != std::string::npos;
    }
    return true;
}

bool Session::stays_quiet(std::chrono::milliseconds period)
{
    size_t before = out_.size();
    // The period is not stretched by scaled(). Standard error is still drained meanwhile, but text
    // on it does not count as noise.
    auto deadline = std::chrono::steady_clock::now() + period;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        if (!pump(static_cast<int>(left.count())))
            return false;
        if (out_.size() != before)
            return false;
    }
    return waitpid(child_->pid, nullptr, WNOHANG) == 0;
}

void Session::send(const std::string& bytes) const
{
    size_t written = 0;
    while (written < bytes.size()) {
        // A pipe may take only part of the bytes, so the loop goes on from what was written.
        ssize_t n = write(child_->in, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("write to program: " + std::string(std::strerror(errno)));
        }
        written += static_cast<size_t>(n);
    }
}

void Session::type(const std::string& line) const
{
    send(line + "\n");
}

void Session::close_input()
{
    if (child_->in >= 0) {
        close(child_->in);
        // The -1 keeps finish() and the destructor from closing a number that may since have been
        // reused.
        child_->in = -1;
    }
}

void Session::close_output()
{
    if (child_->out >= 0) {
        close(child_->out);
        child_->out = -1;
    }
}

void Session::signal(int number) const
{
    if (kill(child_->pid, number) != 0)
        throw std::runtime_error("kill: " + std::string(std::strerror(errno)));
}

bool Session::ends_within(std::chrono::milliseconds timeout) const
{
    auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
    for (;;) {
        // WNOWAIT leaves the child to be reaped by finish().
        siginfo_t info{};
        // With WNOHANG, waitid also returns 0 while the child still runs, leaving si_pid zero, so
        // the pid must be compared too.
        if (waitid(P_PID, static_cast<id_t>(child_->pid), &info, WEXITED | WNOHANG | WNOWAIT) ==
                0 &&
            info.si_pid == child_->pid)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

Result Session::finish(std::chrono::milliseconds timeout)
{
    close_input();
    auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
    // Output is drained before reaping, since a child blocked on a full pipe could not end.
    // Reaping gets the same deadline, not a fresh one.
    while (std::chrono::steady_clock::now() < deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!pump(static_cast<int>(left.count())))
            break;
    }
    Result result;
    reap(child_->pid, deadline, result);
    // Set before the memcheck check, so that the destructor leaves the reaped pid alone even if
    // that check throws.
    finished_ = true;
    check_memcheck(*child_);
    result.out = out_;
    result.err = err_;
    return result;
}

}  // namespace testsupport
