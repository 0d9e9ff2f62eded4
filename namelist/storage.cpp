#include "storage.hpp"

#include "nameblocks.hpp"
#include "outwindow.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The permission bits of the file at path, or those a new file gets.
mode_t keptmode(const char* path)
{
    struct stat status {};
    if (stat(path, &status) == 0)
        return status.st_mode & 07777;
    mode_t mask = umask(0);
    (void)umask(mask);
    return 0666 & ~mask;
}

// Writes the chain to the open file and makes it durable; 0 or an errno.
int writeall(lnode* first, int fd, const char* path)
{
    if (fchmod(fd, keptmode(path)) != 0) {
        int error = errno;
        (void)close(fd);
        return error;
    }
    std::FILE* stream = fdopen(fd, "w");
    if (stream == nullptr) {
        int error = errno;
        (void)close(fd);
        return error;
    }
    errno = 0;
    (void)savefile(first, stream);
    int error = 0;
    if (std::fflush(stream) == EOF || std::ferror(stream))
        error = errno != 0 ? errno : EIO;
    else if (fsync(fd) != 0)
        error = errno;
    if (std::fclose(stream) == EOF && error == 0)
        error = errno;
    return error;
}

// Makes the rename itself durable. The list is complete either way, so a
// directory that cannot be synced is no failure of the save.
void syncdirectory(const std::string& path)
{
    std::string::size_type slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    (void)fsync(fd);
    (void)close(fd);
}

}  // namespace

char* removeCRLF(char* text)
{
    for (std::size_t i = std::strlen(text); i > 0; i--)
        if (text[i - 1] == '\r' || text[i - 1] == '\n')
            text[i - 1] = '\0';
    return text;
}

lnode* loadfile(std::FILE* stream, int& error)
{
    error = 0;
    if (stream == nullptr)
        return nullptr;

    // The names stay where the stream's bytes were read, in large blocks,
    // so a long line stays one name.
    namereader reader{.stream = stream};
    lnode* first = nullptr;
    lnode* last = nullptr;
    while (char* name = readname(reader, error)) {
        lnode* added = ladd(last, name);
        if (added == nullptr) {
            releasename(name);
            error = ENOMEM;
            break;
        }
        if (first == nullptr)
            first = added;
        last = added;
    }
    return first;
}

lnode* savefile(lnode* first, std::FILE* stream)
{
    if (stream == nullptr || first == nullptr)
        return first;
    outwindow out{.stream = stream};
    lnode* element = first;
    for (; element != nullptr; element = element->next) {
        put(out, element->name);
        put(out, '\n');
    }
    // Write errors show in the stream's error flag, which the caller
    // looks at once.
    drain(out);
    return element;
}

std::size_t savedsize(const lnode* first)
{
    std::size_t size = 0;
    for (; first != nullptr; first = first->next)
        size += std::strlen(first->name) + 1;
    return size;
}

int savestorage(lnode* first, const char* path)
{
    // A link is saved through: the file it names is the list.
    char* resolved = realpath(path, nullptr);
    std::string target = resolved != nullptr ? resolved : path;
    std::free(resolved);

    // Rewriting in place would fail on a file we may not write; replacing
    // it must not succeed where that fails.
    if (access(target.c_str(), F_OK) == 0 && access(target.c_str(), W_OK) != 0)
        return errno;

    // The names go to a new file beside the old one, which is replaced
    // only once the new one is complete on disk.
    std::string temporary = target + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        return errno;
    int error = writeall(first, fd, target.c_str());
    if (error == 0 && std::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        (void)std::remove(temporary.c_str());
        return error;
    }
    syncdirectory(target);
    return 0;
}
