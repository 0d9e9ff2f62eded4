#include "listfile.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const char* storageerror(int error)
{
    return error == notregular ? "not a regular file" : std::strerror(error);
}

std::FILE* streamfor(int fd, const char* mode, int& error)
{
    std::FILE* stream = error == 0 ? fdopen(fd, mode) : nullptr;
    if (stream == nullptr) {
        if (error == 0)
            error = errno;
        (void)close(fd);
    }
    return stream;
}

namespace {

// 0, or why a file of this kind is no list.
int listkind(const struct stat& status)
{
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    return S_ISREG(status.st_mode) ? 0 : notregular;
}

}  // namespace

std::FILE* openlist(const char* path, listfile& list, int& error)
{
    // Looked at before it is opened: opening a device or a FIFO can block
    // or act on the device.
    struct stat status {};
    if (stat(path, &status) != 0) {
        error = errno == ENOENT ? 0 : errno;
        return nullptr;
    }
    error = listkind(status);
    if (error != 0)
        return nullptr;

    // It may have been swapped since; without O_NONBLOCK a FIFO put in its
    // place would hold the open for ever.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ENOENT ? 0 : errno;
        return nullptr;
    }
    if (fstat(fd, &status) != 0)
        error = errno;
    else
        error = listkind(status);
    if (error == 0) {
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            error = errno;
    }
    std::FILE* stream = streamfor(fd, "r", error);
    if (stream != nullptr)
        list = {fd, status};
    return stream;
}

void lockfolder(void (*waiting)())
{
    // The folder, not the file: the file may not exist yet, and a save
    // replaces it with a new one. The descriptor stays open on purpose.
    int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
        return;
    waiting();
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR)
        continue;
}
