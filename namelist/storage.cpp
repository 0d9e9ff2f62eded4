// The storage file: storage.dat, one name a line, carried between a stream
// and the name chain; which file may be loaded, the lock that lets one
// session at a time work on a folder's list, and the save.
#include "storage.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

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
    while (char* name = readname(reader)) {
        lnode* added = ladd(last, name);
        if (added == nullptr) {
            releasename(name);
            error = ENOMEM;
            return first;
        }
        if (first == nullptr)
            first = added;
        last = added;
    }
    error = reader.error;
    return first;
}

lnode* savefile(lnode* first, std::FILE* stream)
{
    if (stream == nullptr || first == nullptr)
        return first;
    // Write errors show in the stream's error flag, which the caller
    // looks at once.
    outwindow out(stream);
    chainwalk walk(first);
    for (; walk.element != nullptr; walk.step()) {
        out.put(walk.element->name);
        out.put('\n');
    }
    return walk.element;
}

std::size_t savedsize(const lnode* first)
{
    std::size_t size = 0;
    for (; first != nullptr; first = first->next)
        size += std::strlen(first->name) + 1;
    return size;
}

const char* storageerror(int error)
{
    return error == notregular ? "not a regular file" : std::strerror(error);
}

namespace {

// 0, or why a file of this kind is no list.
int listkind(const struct stat& status)
{
    if (S_ISDIR(status.st_mode))
        return EISDIR;
    return S_ISREG(status.st_mode) ? 0 : notregular;
}

// No list: the name is free, or a link to no file, which is kept in mind so
// that the save follows that link and no other.
void noteabsent(const char* path, listfile& list)
{
    struct stat link {};
    if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode))
        list.link = link;
}

}  // namespace

std::FILE* openlist(const char* path, listfile& list, int& error)
{
    // Looked at before it is opened: opening a device or a FIFO can block
    // or act on the device.
    struct stat status {};
    if (stat(path, &status) != 0) {
        error = errno == ENOENT ? 0 : errno;
        if (error == 0)
            noteabsent(path, list);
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
        if (error == 0)
            noteabsent(path, list);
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
    std::FILE* stream = error == 0 ? fdopen(fd, "r") : nullptr;
    if (stream == nullptr) {
        if (error == 0)
            error = errno;
        (void)close(fd);
        return nullptr;
    }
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

// A changed list goes into a new file in the loaded file's folder, which
// replaces it by a rename once it is complete on disk, and only while the
// name still leads to the file loaded, unchanged: a save that fails or is
// killed leaves the old list. Where a new file would not be the same file to
// its users (other hard links, an owner, group or attribute that cannot be
// given to it, a folder that takes no new file or refuses the rename), the
// names are written into the old file instead, with a copy of the old list
// kept beside it until the new one is on disk. Links are followed by the
// kernel alone, so its rules for links and sticky folders apply.
namespace {

// Not errnos: the new file cannot be the old one, and the names are written
// into the old file instead; or the list is no longer the one loaded.
constexpr int writeinplace = -2;
constexpr int listchanged = -3;

// The folder a list is saved in, and the list's name there.
struct folder {
    int fd = -1;
    bool readable = false;  // else opened as a path only, for the *at calls
    std::string path;
    std::string name;

    folder() = default;
    folder(const folder&) = delete;
    folder& operator=(const folder&) = delete;
    ~folder()
    {
        if (fd >= 0)
            (void)close(fd);
    }
};

// A file the save makes beside the list; nameless while the file system
// allows, until it is complete.
struct newfile {
    int fd = -1;
    std::string name;
};

saveoutcome failed(const char* path, int error, const std::string& note = "")
{
    std::string why = storageerror(error);
    if (!note.empty())
        why += "; " + note;
    return {false, std::string("cannot save ") + path, why};
}

bool sameinode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int openfolder(const std::string& path, folder& where)
{
    where.path = path;
    where.fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    where.readable = where.fd >= 0;
    // A folder the user may write but not read still takes a new file.
    if (where.fd < 0 && errno == EACCES)
        where.fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return where.fd < 0 ? errno : 0;
}

// The folder and name of the open file as the kernel knows them, whatever
// links led to it.
int findfolder(int fd, folder& where)
{
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    char path[PATH_MAX];
    ssize_t length = readlink(link.c_str(), path, sizeof path);
    if (length < 0)
        return errno;
    if (static_cast<std::size_t>(length) == sizeof path)
        return ENAMETOOLONG;
    std::string full(path, static_cast<std::size_t>(length));
    std::string::size_type slash = full.rfind('/');
    if (slash == std::string::npos)
        return ENOENT;
    where.name = full.substr(slash + 1);
    return openfolder(slash == 0 ? "/" : full.substr(0, slash), where);
}

// A name in the folder as a message shows it: from the current folder
// where it lies there.
std::string shown(const folder& where, const std::string& name)
{
    struct stat here {};
    struct stat there {};
    if (stat(".", &here) == 0 && fstat(where.fd, &there) == 0 && sameinode(here, there))
        return name;
    return where.path + "/" + name;
}

// Calls make, which returns -1 and sets errno when it fails, with the
// list's name, a dot and six random letters until it finds one that no
// file has.
template <class Make>
int withfreshname(const folder& where, std::string& name, Make make)
{
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; attempt++) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return errno != 0 ? errno : EIO;
        name = where.name + ".";
        for (unsigned char byte : random)
            name += letters[byte % (sizeof letters - 1)];
        if (make(name.c_str()) >= 0)
            return 0;
        if (errno != EEXIST)
            break;
    }
    int error = errno;
    name.clear();
    return error;
}

// A new file in the folder; it has no name until fill gives it one, so that
// a save killed before leaves nothing behind.
int maketemp(const folder& where, mode_t mode, newfile& file)
{
    file.fd = openat(where.fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (file.fd >= 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != EISDIR)
        return errno;
    // A file system without nameless files: a name from the start.
    return withfreshname(where, file.name, [&](const char* name) {
        file.fd = openat(where.fd, name, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
        return file.fd;
    });
}

void discard(const folder& where, newfile& file)
{
    if (file.fd >= 0)
        (void)close(file.fd);
    if (!file.name.empty())
        (void)unlinkat(where.fd, file.name.c_str(), 0);
    file = {};
}

// The names of the file's extended attributes, each ending in a NUL.
int attributenames(int fd, std::string& names)
{
    names.clear();
    ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP ? 0 : errno;
    names.resize(static_cast<std::size_t>(size));
    size = flistxattr(fd, names.data(), names.size());
    if (size < 0)
        return errno;
    names.resize(static_cast<std::size_t>(size));
    return 0;
}

bool listed(const std::string& names, const char* name)
{
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1)
        if (std::strcmp(names.c_str() + at, name) == 0)
            return true;
    return false;
}

// Gives the new file every extended attribute of the old one and none it
// lacked, such as an access list inherited from the folder.
int copyattributes(int from, int to)
{
    std::string old;
    std::string fresh;
    int error = attributenames(from, old);
    if (error == 0)
        error = attributenames(to, fresh);
    for (std::size_t at = 0; error == 0 && at < old.size(); at += std::strlen(&old[at]) + 1) {
        ssize_t size = fgetxattr(from, &old[at], nullptr, 0);
        std::string value(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
        if (size < 0 || fgetxattr(from, &old[at], value.data(), value.size()) != size ||
            fsetxattr(to, &old[at], value.data(), value.size(), 0) != 0)
            error = errno;
    }
    for (std::size_t at = 0; error == 0 && at < fresh.size(); at += std::strlen(&fresh[at]) + 1)
        if (!listed(old, &fresh[at]) && fremovexattr(to, &fresh[at]) != 0)
            error = errno;
    return error;
}

// Gives the new file the old one's owner, group and attributes; the
// permission bits follow after the last write.
int takeidentity(int fd, const listfile& old)
{
    if (fchown(fd, old.status.st_uid, old.status.st_gid) != 0)
        return errno == EPERM ? writeinplace : errno;
    int error = copyattributes(old.fd, fd);
    // An attribute this user may not set, or the folder's file system cannot hold.
    return error == EPERM || error == ENOTSUP ? writeinplace : error;
}

// Writes the names to the file from its current offset.
int writelist(lnode* first, int fd)
{
    int copy = dup(fd);  // the stream closes the descriptor it is given
    if (copy < 0)
        return errno;
    std::FILE* stream = fdopen(copy, "w");
    if (stream == nullptr) {
        int error = errno;
        (void)close(copy);
        return error;
    }
    errno = 0;
    (void)savefile(first, stream);
    int error = 0;
    if (std::fflush(stream) == EOF || std::ferror(stream))
        error = errno != 0 ? errno : EIO;
    if (std::fclose(stream) == EOF && error == 0)
        error = errno;
    return error;
}

// Syncs the complete new file, names it and closes it; closed before it
// replaces anything, so that a failing close is a failed save.
int finish(const folder& where, newfile& file)
{
    int error = fsync(file.fd) == 0 ? 0 : errno;
    if (error == 0 && file.name.empty()) {
        std::string from = "/proc/self/fd/" + std::to_string(file.fd);
        error = withfreshname(where, file.name, [&](const char* name) {
            return linkat(AT_FDCWD, from.c_str(), where.fd, name, AT_SYMLINK_FOLLOW);
        });
    }
    if (close(file.fd) != 0 && error == 0)
        error = errno;
    file.fd = -1;
    return error;
}

// The names into the new file; the old file's permission bits, where there
// was one, after the last write, which would clear setuid and setgid.
int fill(lnode* first, const folder& where, newfile& file, const listfile* old)
{
    int error = writelist(first, file.fd);
    if (error == 0 && old != nullptr && fchmod(file.fd, old->status.st_mode & 07777) != 0)
        error = errno;
    return error == 0 ? finish(where, file) : error;
}

// Makes the new name durable. A folder opened only as a path cannot be
// synced itself; its file system can, through the file just named.
int syncfolder(const folder& where, const std::string& name)
{
    if (where.readable)
        return fsync(where.fd) == 0 ? 0 : errno;
    int fd = openat(where.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = syncfs(fd) == 0 ? 0 : errno;
    (void)close(fd);
    return error;
}

saveoutcome synced(const char* path, const folder& where)
{
    int error = syncfolder(where, where.name);
    if (error != 0)
        return {false, std::string("cannot sync the folder of ") + path, storageerror(error)};
    return {};
}

// A new file in the current folder, beside the list at path, with the
// names in it and a name of its own.
int writehere(lnode* first, const char* path, mode_t mode, folder& here, newfile& file)
{
    int error = openfolder(".", here);
    here.name = path;
    if (error == 0)
        error = maketemp(here, mode, file);
    return error == 0 ? fill(first, here, file, nullptr) : error;
}

// The names of a session whose list changed under it go into a new file
// beside the list, which is left as the other writer made it.
saveoutcome keepbeside(lnode* first, const char* path)
{
    saveoutcome outcome{false, std::string(path) + " changed while this session ran", ""};
    folder here;
    newfile file;
    int error = writehere(first, path, 0600, here, file);
    if (error != 0) {
        discard(here, file);
        outcome.why = std::string("the list could not be kept: ") + storageerror(error);
        return outcome;
    }
    outcome.why = "the list is saved in " + file.name;
    error = syncfolder(here, file.name);
    if (error != 0)
        outcome.why += std::string("; cannot sync its folder: ") + storageerror(error);
    return outcome;
}

// 0 while the name leads to the file loaded and that file is as it was;
// listchanged when it does not, or an errno when that cannot be told.
int unchanged(const char* path, const folder& where, const struct stat& old)
{
    struct stat now {};
    struct stat there {};
    if (stat(path, &now) != 0 ||
        fstatat(where.fd, where.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? listchanged : errno;
    bool same =
        sameinode(now, old) && sameinode(there, old) && now.st_size == old.st_size &&
        now.st_mtim.tv_sec == old.st_mtim.tv_sec && now.st_mtim.tv_nsec == old.st_mtim.tv_nsec &&
        now.st_ctim.tv_sec == old.st_ctim.tv_sec && now.st_ctim.tv_nsec == old.st_ctim.tv_nsec;
    return same ? 0 : listchanged;
}

// Opens the list for writing as fopen(path, "w") would open it, without
// emptying it: the kernel's rules for links, for other users' files in a
// sticky folder and for permissions decide, as for any writer. 0 with fd
// set, an errno, or listchanged.
int openwritable(const char* path, const folder& where, const struct stat& old, int& fd)
{
    if (int error = unchanged(path, where, old); error != 0)
        return error;
    fd = open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    struct stat status {};
    int error = fstat(fd, &status) != 0 ? errno : sameinode(status, old) ? 0 : listchanged;
    if (error != 0) {
        (void)close(fd);
        fd = -1;
    }
    return error;
}

// The rename save; writeinplace, with the old list untouched, where the new
// file cannot be the old one.
int replace(lnode* first, const char* path, const folder& where, const listfile& old)
{
    newfile file;
    int error = maketemp(where, 0600, file);
    // A folder that takes no new file.
    if (error == EACCES || error == EPERM || error == EROFS)
        return writeinplace;
    if (error == 0)
        error = takeidentity(file.fd, old);
    if (error == 0)
        error = fill(first, where, file, &old);
    int fd = -1;
    if (error == 0)
        error = openwritable(path, where, old.status, fd);
    if (error == 0 && close(fd) != 0)
        error = errno;
    if (error == 0 && renameat(where.fd, file.name.c_str(), where.fd, where.name.c_str()) != 0)
        error = errno == EBUSY ? writeinplace : errno;  // a file mounted on the name
    if (error != 0)
        discard(where, file);
    return error;
}

// Room for size bytes before the first is written, without changing the
// file's size: a full disk or a size limit then stops the save with the old
// list whole.
int reserve(int fd, std::size_t size)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return errno;
    if (limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur)
        return EFBIG;
    if (size == 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0)
        return 0;
    // A file system that reserves nothing: the copy of the old list guards it.
    return errno == EOPNOTSUPP ? 0 : errno;
}

// Whether the folder lets files be added but never renamed or removed; 0,
// or an errno when that cannot be told.
int appendonly(const folder& where, bool& appending)
{
    int flags = 0;
    appending = false;
    if (!where.readable)
        return 0;
    if (ioctl(where.fd, FS_IOC_GETFLAGS, &flags) == 0) {
        appending = (flags & FS_APPEND_FL) != 0;
        return 0;
    }
    // A file system without such flags has no append-only folders.
    return errno == ENOTTY || errno == ENOTSUP || errno == EINVAL ? 0 : errno;
}

int copybytes(int from, int to)
{
    char buffer[1 << 16];
    for (off_t offset = 0;;) {
        ssize_t got = pread(from, buffer, sizeof buffer, offset);
        if (got <= 0)
            return got == 0 ? 0 : errno;
        offset += got;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(to, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0)
                return errno;
            done += put;
        }
    }
}

// A copy of the old list beside it while it is rewritten, so that a write
// that fails or is killed part way loses nothing; none in a folder that
// takes no file or would not let it go again.
int keepold(const folder& where, bool appending, const listfile& old, newfile& copy)
{
    if (appending)
        return 0;
    int error = maketemp(where, 0600, copy);
    if (error == EACCES || error == EPERM || error == EROFS)
        return 0;
    if (error == 0)
        error = copybytes(old.fd, copy.fd);
    return error == 0 ? finish(where, copy) : error;
}

// The save into the old file itself.
saveoutcome rewrite(lnode* first, const char* path, const folder& where, bool appending,
                    const listfile& old)
{
    int fd = -1;
    int error = openwritable(path, where, old.status, fd);
    if (error == listchanged)
        return keepbeside(first, path);
    if (error != 0)
        return failed(path, error);
    std::size_t size = savedsize(first);
    newfile copy;
    error = keepold(where, appending, old, copy);
    // Checked after the copy, so that the copy is the list as loaded, and
    // before the reservation, which is this save's own change.
    if (error == 0)
        error = unchanged(path, where, old.status);
    if (error == 0)
        error = reserve(fd, size);
    if (error != 0) {
        (void)close(fd);
        discard(where, copy);
        return error == listchanged ? keepbeside(first, path) : failed(path, error);
    }

    error = writelist(first, fd);
    if (error == 0 && ftruncate(fd, static_cast<off_t>(size)) != 0)
        error = errno;
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return failed(path, error,
                      copy.name.empty() ? "the list may be incomplete"
                                        : "the old list is kept in " + shown(where, copy.name));
    // The new list is whole; only the copy of the old one stays behind.
    if (!copy.name.empty() && unlinkat(where.fd, copy.name.c_str(), 0) != 0)
        return {false, "cannot remove " + shown(where, copy.name), storageerror(errno)};
    return {};
}

// The save of a list that was there at the load.
saveoutcome saveloaded(lnode* first, const listfile& old, const char* path)
{
    struct stat now {};
    if (fstat(old.fd, &now) != 0)
        return failed(path, errno);
    // Removed since the load: there is nothing to replace.
    if (now.st_nlink == 0)
        return keepbeside(first, path);
    folder where;
    bool appending = false;
    int error = findfolder(old.fd, where);
    if (error == 0)
        error = appendonly(where, appending);
    if (error != 0)
        return failed(path, error);
    if (now.st_nlink == 1 && !appending) {
        error = replace(first, path, where, old);
        if (error == listchanged)
            return keepbeside(first, path);
        if (error == 0)
            return synced(path, where);
        if (error != writeinplace)
            return failed(path, error);
    }
    return rewrite(first, path, where, appending, old);
}

// Puts the new file under the list's name unless something has taken it.
int renamenew(const folder& where, const newfile& file)
{
    if (renameat2(where.fd, file.name.c_str(), where.fd, where.name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    // A file system without the flag: a link refuses a taken name as well.
    if (linkat(where.fd, file.name.c_str(), where.fd, where.name.c_str(), 0) != 0)
        return errno;
    // The list has its name; the second one only goes.
    (void)unlinkat(where.fd, file.name.c_str(), 0);
    return 0;
}

// A link to no file gets the file it names, made by the kernel's open as
// fopen(path, "w") would make it, then saved as a loaded empty list.
saveoutcome savethroughlink(lnode* first, const char* path)
{
    listfile made;
    made.fd = open(path, O_RDWR | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
    if (made.fd < 0)
        return failed(path, errno);
    saveoutcome outcome;
    if (fstat(made.fd, &made.status) != 0)
        outcome = failed(path, errno);
    // Someone else's file, or one filled since the load.
    else if (!S_ISREG(made.status.st_mode) || made.status.st_size != 0 ||
             made.status.st_uid != geteuid())
        outcome = keepbeside(first, path);
    else
        outcome = saveloaded(first, made, path);
    (void)close(made.fd);
    return outcome;
}

// The save of a list that was not there at the load: created as fopen would
// create it, and only while nothing else has taken its name.
saveoutcome savenew(lnode* first, const listfile& loaded, const char* path)
{
    // The link the load found still there and still to no file; a link
    // put there since is someone else's, and the name is taken.
    struct stat status {};
    if (loaded.link.st_ino != 0 && lstat(path, &status) == 0 && sameinode(status, loaded.link) &&
        stat(path, &status) != 0 && errno == ENOENT)
        return savethroughlink(first, path);
    folder here;
    newfile file;
    int error = writehere(first, path, 0666, here, file);
    if (error == 0)
        error = renamenew(here, file);
    if (error != 0)
        discard(here, file);
    if (error == EEXIST)
        return keepbeside(first, path);
    if (error != 0)
        return failed(path, error);
    return synced(path, here);
}

}  // namespace

saveoutcome savestorage(lnode* first, const listfile& loaded, const char* path)
{
    return loaded.fd < 0 ? savenew(first, loaded, path) : saveloaded(first, loaded, path);
}
