// Two ways to save. Normally the list goes into a new file beside the old
// one, which replaces it by a rename only when it is complete on disk: a
// save that fails or is killed leaves the old list. Where a new file would
// not be the same file to the user (another owner that cannot be given to
// it, other hard links, an access list, a folder that takes no new file,
// a rename refused as on a bind mount), the list is written into the old
// file instead, with the space for it reserved first.
#include "save.hpp"

#include "listfile.hpp"
#include "storage.hpp"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Where the list goes.
struct target {
    std::string path;    // the file itself, any links followed
    std::string folder;  // the folder that holds it
    bool exists = false;
    struct stat status {};
};

std::string folderof(const std::string& path)
{
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows the links from path to the file they end at, which need not
// exist yet: saving through a link to no file makes the file it names, as
// opening the link for writing would.
int findtarget(const char* path, target& where)
{
    std::string current = path;
    for (int links = 0; links < 40; links++) {
        struct stat status {};
        if (lstat(current.c_str(), &status) != 0) {
            where.path = current;
            return errno == ENOENT ? 0 : errno;
        }
        if (!S_ISLNK(status.st_mode)) {
            where.path = current;
            where.status = status;
            if (S_ISDIR(status.st_mode))
                return EISDIR;
            if (!S_ISREG(status.st_mode))
                return notregular;
            where.exists = true;
            return 0;
        }
        std::string next(static_cast<std::size_t>(status.st_size) + 1, '\0');
        ssize_t length = readlink(current.c_str(), next.data(), next.size());
        if (length < 0)
            return errno;
        // A link that grew since lstat is given up rather than guessed at.
        if (static_cast<std::size_t>(length) >= next.size())
            return ENAMETOOLONG;
        next.resize(static_cast<std::size_t>(length));
        bool relative = !next.empty() && next.front() != '/';
        if (relative && current.find('/') != std::string::npos)
            next.insert(0, folderof(current) + "/");
        current = next;
    }
    return ELOOP;
}

// The permission bits of the old file, or those a new file gets.
mode_t keptmode(const target& where)
{
    if (where.exists)
        return where.status.st_mode & 07777;
    mode_t mask = umask(0);
    (void)umask(mask);
    return 0666 & ~mask;
}

bool hasaccesslist(const std::string& path)
{
    return getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) > 0;
}

// Writes the names through the stream's buffer to its file; 0 or an errno.
int writelist(lnode* first, std::FILE* stream)
{
    errno = 0;
    (void)savefile(first, stream);
    if (std::fflush(stream) == EOF || std::ferror(stream))
        return errno != 0 ? errno : EIO;
    return 0;
}

// A name beside the file that no file has, for the temporary's link.
int linkbeside(int fd, const std::string& path, std::string& name)
{
    std::string from = "/proc/self/fd/" + std::to_string(fd);
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; attempt++) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return errno != 0 ? errno : EIO;
        name = path + ".";
        for (unsigned char byte : random)
            name += letters[byte % (sizeof letters - 1)];
        if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// Makes the rename itself durable. The list is complete either way, so a
// folder that cannot be synced is no failure of the save.
void syncfolder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)fsync(fd);
    (void)close(fd);
}

// The new file, still without a name where the file system allows: a save
// killed before the rename then leaves nothing behind. Otherwise a named
// temporary beside the old file, kept in name.
int opentemporary(const target& where, bool named, std::string& name)
{
    if (!named) {
        int fd = open(where.folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return fd;
    }
    name = where.path + ".XXXXXX";
    return mkostemp(name.data(), O_CLOEXEC);
}

// Gives the new file the old one's owner, group and permissions; false
// when it cannot be the same file to its owner.
bool takeidentity(int fd, const target& where)
{
    if (where.exists && fchown(fd, where.status.st_uid, where.status.st_gid) != 0)
        return false;
    // After the owner: changing it clears the setuid and setgid bits.
    return fchmod(fd, keptmode(where)) == 0;
}

// The rename save. Sets inplace, with the old list untouched, when the
// list must be written into the old file instead.
int replacefile(lnode* first, const target& where, bool named, bool& inplace)
{
    inplace = false;
    std::string name;
    int fd = opentemporary(where, named, name);
    if (fd < 0) {
        inplace = true;
        return errno;
    }
    std::FILE* stream = fdopen(fd, "w");
    if (stream == nullptr) {
        int error = errno;
        (void)close(fd);
        if (!name.empty())
            (void)unlink(name.c_str());
        return error;
    }

    int error = 0;
    if (!takeidentity(fd, where)) {
        error = errno;
        inplace = true;
    } else {
        error = writelist(first, stream);
        if (error == 0 && fsync(fd) != 0)
            error = errno;
    }
    if (error == 0 && name.empty()) {
        error = linkbeside(fd, where.path, name);
        if (error != 0) {
            // No /proc, or a file system that cannot link it: start again
            // with a named temporary.
            (void)std::fclose(stream);
            return replacefile(first, where, true, inplace);
        }
    }
    // Straight after the link: the temporary's name lasts only until here.
    bool renamed = error == 0 && std::rename(name.c_str(), where.path.c_str()) == 0;
    if (error == 0 && !renamed) {
        error = errno;
        inplace = true;
    }
    if (std::fclose(stream) == EOF && error == 0)
        error = errno;
    if (!renamed && !name.empty())
        (void)unlink(name.c_str());
    if (error != 0)
        return error;
    syncfolder(where.folder);
    return 0;
}

// Writes the list into the open file: the space is reserved before the
// first byte is written, so a full disk or a size limit leaves the old
// list.
int rewriteopen(lnode* first, int fd)
{
    struct stat status {};
    int error = 0;
    if (fstat(fd, &status) != 0)
        error = errno;
    else if (!S_ISREG(status.st_mode))
        error = notregular;
    std::size_t size = savedsize(first);
    if (error == 0 && size > 0)
        error = posix_fallocate(fd, 0, static_cast<off_t>(size));
    std::FILE* stream = streamfor(fd, "r+", error);
    if (stream == nullptr)
        return error;
    error = writelist(first, stream);
    if (error == 0 && (ftruncate(fd, static_cast<off_t>(size)) != 0 || fsync(fd) != 0))
        error = errno;
    if (std::fclose(stream) == EOF && error == 0)
        error = errno;
    return error;
}

// The save into the old file, or into a new one made in its place.
int rewritefile(lnode* first, const target& where)
{
    int flags = O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (!where.exists)
        flags |= O_CREAT | O_EXCL;
    int fd = open(where.path.c_str(), flags, 0666);
    if (fd < 0)
        return errno;
    int error = rewriteopen(first, fd);
    // A file this save made and could not fill is removed again.
    if (error != 0 && !where.exists)
        (void)unlink(where.path.c_str());
    return error;
}

}  // namespace

int savestorage(lnode* first, const char* path)
{
    target where;
    int error = findtarget(path, where);
    if (error != 0)
        return error;
    where.folder = folderof(where.path);

    // Rewriting in place would fail on a file we may not write; replacing
    // it must not succeed where that fails.
    if (where.exists && faccessat(AT_FDCWD, where.path.c_str(), W_OK, AT_EACCESS) != 0)
        return errno;

    bool inplace = where.exists && (where.status.st_nlink > 1 || hasaccesslist(where.path));
    if (!inplace) {
        error = replacefile(first, where, false, inplace);
        if (!inplace)
            return error;
    }
    return rewritefile(first, where);
}
