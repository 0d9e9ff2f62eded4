// Drives a program the way a person does: wait until the expected text is
// on its standard output, then type the next line. Standard input stays
// open until close_input() or finish().
#pragma once

#include "process.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace testsupport {

struct Child;  // how the child was started; private to the library

class Session {
public:
    // Starts the program in dir (which must exist), as the given user
    // when that is not negative, with child_setup run just before exec.
    Session(const std::string& program, const std::string& dir, int user = -1,
            const std::function<void()>& child_setup = nullptr);
    // Starts it at a terminal instead: its standard input and output are a
    // pseudo-terminal in raw mode, which passes the bytes as they are but
    // tells the program it is a terminal; standard error stays a pipe.
    struct AtTerminal {};
    Session(const std::string& program, const std::string& dir, AtTerminal);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Waits until text has appeared in the output after what earlier
    // waits consumed; consumes through it. False at the timeout or when
    // the program ended without printing it.
    bool wait_for(const std::string& text,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Waits until text has appeared on its standard error.
    bool wait_for_error(const std::string& text,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // True when, for the whole period, nothing more was printed and the
    // program did not end: it is waiting for input.
    bool stays_quiet(std::chrono::milliseconds period);

    void type(const std::string& line) const;   // writes line and "\n"
    void send(const std::string& bytes) const;  // writes bytes as they are
    void close_input();
    // Closes the reading end of its standard output, as a pager or head(1)
    // does once it has seen enough.
    void close_output();
    // Sends the program a signal, as a terminal or kill(1) would.
    void signal(int number) const;

    // Everything printed so far, and what wait_for has not consumed yet.
    const std::string& output() const { return out_; }
    std::string unconsumed() const { return out_.substr(consumed_); }

    // Waits for the program's end without reading its output or closing
    // its input, as when it is stuck writing to a reader that stopped;
    // false at the timeout. finish() then gives the result.
    bool ends_within(std::chrono::milliseconds timeout) const;

    // Closes standard input, waits for the end and returns all output.
    Result finish(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    // Reads what is available within the timeout; false once both output
    // pipes are closed.
    bool pump(int timeout_ms);

    std::unique_ptr<Child> child_;
    std::string out_;
    std::string err_;
    size_t consumed_ = 0;
    bool finished_ = false;
};

}  // namespace testsupport
