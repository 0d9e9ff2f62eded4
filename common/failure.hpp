// How a program reports a failure: one line on standard error,
// "program: what failed: reason".
#pragma once

// Writes "program: what: reason" and a line end on standard error.
void failure(const char* program, const char* what, const char* reason);

// Reports the failure as above after putting out what standard output
// still holds, so the screen shows how far the program got, and ends the
// program with status 1.
[[noreturn]] void fail(const char* program, const char* what, const char* reason);

// The reason a stream failed, from the errno value its call left: the
// library's text for it, or that of EIO when errno says nothing, so that a
// failed stream is never reported as "Success".
const char* streamerror(int error);
