#include "sessionend.hpp"

#include <array>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t ending = 0;
int nothing = -1;  // /dev/null, for the end a signal brings

void endsession(int)
{
    ending = 1;
    // Standard input and output become /dev/null: a read waiting on input,
    // restarted after this handler, meets the end of input, and a write
    // waiting on a reader that stopped reading drops the rest of the output.
    if (nothing >= 0) {
        (void)dup2(nothing, 0);
        (void)dup2(nothing, 1);
    }
}

}  // namespace

void holdstandardstreams()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) >= 0)
            continue;
        // Opened the other way round, so that using it fails with EBADF.
        int standin = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (standin >= 0 && standin != fd) {
            (void)dup2(standin, fd);
            (void)close(standin);
        }
    }
}

void catchsignals()
{
    nothing = open("/dev/null", O_RDWR | O_CLOEXEC);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    (void)sigaction(SIGPIPE, &ignore, nullptr);
    (void)sigaction(SIGXFSZ, &ignore, nullptr);

    // SA_RESTART keeps writes to standard output whole across the signal.
    struct sigaction end {};
    end.sa_handler = endsession;
    end.sa_flags = SA_RESTART;
    (void)sigemptyset(&end.sa_mask);
    for (int number : std::array{SIGHUP, SIGTERM}) {
        // A signal ignored by whoever started us (nohup) stays ignored.
        struct sigaction was {};
        if (sigaction(number, nullptr, &was) == 0 && was.sa_handler == SIG_IGN)
            continue;
        (void)sigaction(number, &end, nullptr);
    }
}

bool hungup()
{
    return ending != 0;
}
