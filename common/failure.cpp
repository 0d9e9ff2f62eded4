/*
 * Writes the one-line report on standard error; the fatal form first flushes standard output, then
 * reports through the plain one and exits.
 */
#include "failure.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void failure(const char* program, const char* what, const char* reason)
{
    std::fprintf(stderr, "%s: %s: %s\n", program, what, reason);
}

void fail(const char* program, const char* what, const char* reason)
{
    (void)std::fflush(stdout);
    failure(program, what, reason);
    std::exit(1);
}

const char* streamerror(int error)
{
    return std::strerror(error != 0 ? error : EIO);
}
