#include "closeout.hpp"

#include "failure.hpp"

#include <cerrno>
#include <cstdio>

bool flushout(const char* program)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    failure(program, "standard output", streamerror(errno));
    return false;
}

int closeout(const char* program)
{
    if (!flushout(program))
        return 1;
    // Closing can still fail where the file system only reports at the end.
    if (std::fclose(stdout) != 0) {
        failure(program, "standard output", streamerror(errno));
        return 1;
    }
    return 0;
}
