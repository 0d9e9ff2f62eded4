// The storage file: storage.dat, one name a line, carried between a stream
// and the name chain; finding and locking the list at the load, and the
// save, a small transaction that replaces the list or keeps the names
// beside it, never neither.
//
// The load (openlist, then loadfile, then leftbehind):
//   openfolder    the current folder, which every later step starts from
//   openonce      the list opened (openediting), not proc's or sysfs's
//                 (kernelfile), write-locked (lockwhole), and still the file
//                 the name leads to; else again
//   startreading  its status, and the folder its symbolic links lead to
//                 (findwhere), or the dangling link it is (noteabsent)
//   readlines     its lines, and a digest of their bytes
//   leftbehind    the files an unfinished save left beside it
//
// The save (savestorage), one of three ways, each ending in one outcome:
//   savenew       no list at the load: a new file, made, filled, completed,
//                 then published under the list's name unless that is taken
//                 (a rename that replaces nothing, a link, or a claim)
//   byrename      a new file, made, given what of the list's owner, group,
//                 attributes and mode it lacks, filled, completed, checked
//                 unchanged, exchanged with the list (exchanged), or renamed
//                 over it where there is no exchange
//   inplace       where a new file cannot be the list (or byrename says so):
//                 a copy of the old list settled beside it (keepold),
//                 checked unchanged, room reserved, the names written over
//                 it (overwrite), what the write took put back (putback),
//                 synced, the copy removed
//   rescued       where the names did not reach the list: a rescue file,
//                 made here alone, in the current folder or the list's
// Which errno of a step takes another way is a row of fallbacks, asked on
// the line after the step.
#include "storage.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

// The names and the stream ------------------------------------------------

char* removeCRLF(char* text)
{
    for (std::size_t i = std::strlen(text); i > 0; i--)
        if (text[i - 1] == '\r' || text[i - 1] == '\n')
            text[i - 1] = '\0';
    return text;
}

lnode* loadfile(std::FILE* stream, int& error, std::uint64_t* digest)
{
    if (stream == nullptr) {
        error = 0;
        return nullptr;
    }
    // The names stay where the stream's bytes were read, in large blocks,
    // so a long line stays one name.
    std::uint64_t read = 0;
    lnode* first = readlines(stream, error, read);
    if (digest != nullptr)
        *digest = read;
    return first;
}

lnode* savefile(lnode* first, std::FILE* stream)
{
    if (stream == nullptr || first == nullptr)
        return first;
    // Write errors show in the stream's error flag, which the caller
    // looks at once.
    for (; first != nullptr; first = first->next) {
        (void)std::fputs(first->name, stream);
        (void)std::putc('\n', stream);
    }
    return nullptr;
}

std::size_t savedsize(const lnode* first)
{
    std::size_t size = 0;
    for (; first != nullptr; first = first->next)
        size += std::strlen(first->name) + 1;
    return size;
}

descriptor& descriptor::operator=(descriptor&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            (void)close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

descriptor::~descriptor()
{
    if (fd_ >= 0)
        (void)close(fd_);
}

// What an errno decides -----------------------------------------------------

namespace {

// The questions a step of the load or the save asks when its call fails:
// does this errno send the work another way, rather than stop it?
enum class question {
    writelist,    // may the list be opened for writing
    makefile,     // may a new file be made in the list's folder
    identity,     // may the new file take the list's owner, group, mode or an attribute
    renameover,   // may the new file be renamed over the list
    exchange,     // may the new file and the list swap names
    folderflags,  // does the folder have flags
    reserve,      // may room be reserved for the names
    noreplace,    // may a name be taken by a rename that replaces nothing
    linkname,     // may a name be taken by a link
    stillthere,   // does the path still lead to a file this user may reach
    attributes,   // does the file have extended attributes
    freshstatus,  // may a file's status be had past the kernel's cache
};

struct fallback {
    question asked;
    int error;
    const char* why;
};

// Every errno that sends the work another way; any other stops the step,
// and the names go to the rescue file. Drivers without an operation (FUSE,
// NFS, old file systems) answer with the errno the kernel gives for that
// call, so those are rows as well. A kernel without renameat2 needs no
// row: the C library then gives EINVAL for any flag.
constexpr fallback fallbacks[] = {
    {question::writelist, EACCES, "no right to write it: loaded for reading only"},
    {question::writelist, EPERM, "an immutable or append-only file: loaded for reading only"},
    {question::writelist, EROFS, "a read-only file system: loaded for reading only"},
    {question::writelist, ETXTBSY, "a program runs from it: loaded for reading only"},
    {question::makefile, EACCES, "a folder the user may not write: the list is written in place"},
    {question::makefile, EPERM, "a folder that forbids new files: the list is written in place"},
    {question::makefile, EROFS, "a read-only folder over a writable list: written in place"},
    {question::identity, EPERM, "an owner, group or attribute the user may not give: in place"},
    {question::identity, EACCES, "an attribute the user may not set: in place"},
    {question::identity, EINVAL, "an id unmapped in a user namespace: in place"},
    {question::identity, ENOSYS, "a driver without owners or modes (FUSE): in place"},
    {question::identity, EOPNOTSUPP, "a file system that cannot hold the attribute: in place"},
    {question::identity, E2BIG, "an attribute too large for the new file: in place"},
    {question::identity, ERANGE, "an attribute larger than the file system takes: in place"},
    {question::identity, ENOSPC, "no room left for an attribute: in place"},
    {question::renameover, EBUSY, "a file mounted on the list's name: in place"},
    {question::renameover, ENOSYS, "a driver without rename (FUSE): in place"},
    {question::folderflags, ENOTTY, "a file system without flags has no append-only folder"},
    {question::folderflags, EINVAL, "a driver that refuses the flags' request: none set"},
    {question::folderflags, EOPNOTSUPP, "a file system without flags has no append-only folder"},
    {question::reserve, EOPNOTSUPP, "a file system that reserves nothing: the copy guards it"},
    {question::exchange, EINVAL, "a file system without the exchange (NFS, FUSE): a rename"},
    {question::noreplace, EINVAL, "a rename without the flag (NFS, FUSE): a link instead"},
    {question::linkname, EPERM, "a file system without hard links (vfat, exfat): a claim"},
    {question::stillthere, ENOENT, "the list or a folder on its path is gone: changed"},
    {question::stillthere, EACCES, "a folder on its path closed to this user: changed"},
    {question::stillthere, ELOOP, "a link planted in the list's place: changed"},
    {question::stillthere, ENOTDIR, "a file put in the way of a folder: changed"},
    {question::attributes, EOPNOTSUPP, "a file system without attributes: none to carry"},
    {question::freshstatus, ENOSYS, "a kernel or sandbox without statx: the cached status"},
    {question::freshstatus, EINVAL, "the C library's stand-in for statx: the cached status"},
    {question::freshstatus, EPERM, "statx refused by a seccomp filter: the cached status"},
};

constexpr bool anotherway(question asked, int error)
{
    for (const fallback& row : fallbacks)
        if (row.asked == asked && row.error == error)
            return true;
    return false;
}

}  // namespace

// Finding the list ----------------------------------------------------------

namespace {

// Symbolic links followed in the path's last part, as many as the kernel
// follows in a whole path.
constexpr int maxlinks = 40;

bool sameinode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool sametime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The file's status as its file system has it now, past the attributes
// that a network or FUSE file system keeps in the kernel's cache, which
// would hide another machine's change.
int statusnow(int at, const char* path, int flags, struct stat& status)
{
    struct statx now {};
    if (statx(at, path, flags | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &now) != 0) {
        if (!anotherway(question::freshstatus, errno))
            return errno;
        // No status past the cache to be had: the cached one is the best.
        return fstatat(at, path, &status, flags) == 0 ? 0 : errno;
    }
    status = {};
    status.st_dev = makedev(now.stx_dev_major, now.stx_dev_minor);
    status.st_ino = now.stx_ino;
    status.st_nlink = now.stx_nlink;
    status.st_uid = now.stx_uid;
    status.st_gid = now.stx_gid;
    status.st_mode = now.stx_mode;
    status.st_size = static_cast<off_t>(now.stx_size);
    status.st_mtim = {now.stx_mtime.tv_sec, now.stx_mtime.tv_nsec};
    status.st_ctim = {now.stx_ctime.tv_sec, now.stx_ctime.tv_nsec};
    return 0;
}

// Opens the folder at the path from at. Read access is needed for fsync
// and for its flags; a folder the user may write but not read still takes
// new files through a path-only descriptor.
int openfolder(int at, const std::string& path, folder& opened)
{
    int fd = openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    opened.readable = fd >= 0;
    if (fd < 0 && errno == EACCES)
        fd = openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    opened.fd = descriptor(fd);
    return 0;
}

int readlinktext(int at, const std::string& name, std::string& text)
{
    text.assign(256, '\0');
    for (;;) {
        ssize_t length = readlinkat(at, name.c_str(), text.data(), text.size());
        if (length < 0)
            return errno;
        if (static_cast<std::size_t>(length) < text.size()) {
            text.resize(static_cast<std::size_t>(length));
            return 0;
        }
        text.resize(text.size() * 2);
    }
}

// A link's text as the folder part, for the kernel to resolve, and the
// last part; the folder part is empty where the text has no slash.
void splitlink(const std::string& text, std::string& folderpart, std::string& last)
{
    std::string::size_type slash = text.rfind('/');
    if (slash == std::string::npos) {
        folderpart.clear();
        last = text;
        return;
    }
    folderpart = slash == 0 ? "/" : text.substr(0, slash);
    last = text.substr(slash + 1);
}

// The path of a folder reached through a link's folder part, from the
// current folder, for messages.
std::string joined(const std::string& from, const std::string& folderpart)
{
    if (from.empty() || folderpart[0] == '/')
        return folderpart;
    return from + "/" + folderpart;
}

// Takes one step through a link whose text is given, read in at: to the
// folder the text names, opened into next, and the name there.
int followtext(int at, const std::string& shown, const std::string& text, std::string& name,
               folder& next)
{
    std::string folderpart;
    splitlink(text, folderpart, name);
    // A text ending in a slash names a folder, which is no list.
    if (name.empty())
        return EISDIR;
    // Another name in the same folder: next stays closed.
    if (folderpart.empty())
        return 0;
    int error = openfolder(at, folderpart, next);
    next.shown = joined(shown, folderpart);
    return error;
}

// Takes one step through the link at name in at.
int followlink(int at, const std::string& shown, std::string& name, folder& next)
{
    std::string text;
    int error = readlinktext(at, name, text);
    return error != 0 ? error : followtext(at, shown, text, name, next);
}

// Where the list lies: the folder that the symbolic links of the path's
// last part lead to, and the list's name there. The kernel resolved the
// same links for the load; the save checks that they still lead to the
// file loaded. The current folder is no second descriptor.
int findwhere(listfile& list)
{
    folder at;
    std::string name = list.path;
    for (int links = 0;; links++) {
        int from = at.fd.open() ? at.fd.get() : list.here.fd.get();
        struct stat status {};
        if (fstatat(from, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        if (!S_ISLNK(status.st_mode))
            break;
        if (links == maxlinks)
            return ELOOP;
        folder next;
        if (int error = followlink(from, at.shown, name, next); error != 0)
            return error;
        if (next.fd.open())
            at = std::move(next);
    }
    list.where = std::move(at);
    list.name = name;
    return 0;
}

// No list at the path: the name is free, or a dangling symbolic link,
// whose file the save may make, and only through this link. One link is
// followed: a last part that is itself a link, or anything else that has
// appeared there, takes no list.
void noteabsent(listfile& list)
{
    list.name = list.path;
    struct stat link {};
    int here = list.here.fd.get();
    if (fstatat(here, list.path.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode))
        return;
    list.dangling = true;
    list.link = link;
    int error = readlinktext(here, list.path, list.linktext);
    if (error == 0)
        error = followtext(here, "", list.linktext, list.name, list.where);
    struct stat target {};
    if (error == 0 &&
        fstatat(list.listfolder().fd.get(), list.name.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0)
        error = S_ISLNK(target.st_mode) ? ELOOP : EEXIST;
    else if (error == 0 && errno != ENOENT)
        error = errno;
    list.whereerror = error;
}

void sleepfor(long milliseconds)
{
    const struct timespec length = {milliseconds / 1000, (milliseconds % 1000) * 1000000};
    (void)nanosleep(&length, nullptr);
}

// What a session that waits for another program says, once.
struct waitnote {
    void (*say)();
    bool said = false;
    void operator()()
    {
        if (!said && say != nullptr)
            say();
        said = true;
    }
};

// How long a lease holder (a file server for its clients) is given to let
// the list go; the kernel's own default is 45 seconds.
constexpr long leasewait = 60000;

// Opens the list for reading and writing, or for reading where it may not
// be written. O_NONBLOCK, since a FIFO swapped in would hold the open for
// ever; it also makes a lease that another program holds give
// EWOULDBLOCK while the kernel asks the holder to let go.
int openediting(listfile& list, waitnote& waiting, descriptor& fd)
{
    constexpr int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (long waited = 0;; waited += 100) {
        list.writeerror = 0;
        int opened = openat(list.here.fd.get(), list.path.c_str(), O_RDWR | flags);
        if (opened < 0 && anotherway(question::writelist, errno)) {
            list.writeerror = errno;
            opened = openat(list.here.fd.get(), list.path.c_str(), O_RDONLY | flags);
        }
        if (opened >= 0) {
            fd = descriptor(opened);
            list.writable = list.writeerror == 0;
            return 0;
        }
        if (errno != EWOULDBLOCK || waited >= leasewait)
            return errno;
        waiting();
        sleepfor(100);
    }
}

// Takes a write lock on the whole list, held until the process ends: 0,
// or why it could not be had. An open-file-description lock belongs to
// this open of the file alone, so the streams made from it may come and
// go. A writer is waited for at the load, never at the save; a program
// that holds a read lock to look at the list only for patience
// milliseconds, after which the session goes on without the lock, as
// where the file system has no locks. Calls waiting once before it waits.
int lockwhole(int fd, waitnote& waiting, bool forwriters, long patience)
{
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    for (long step = 10, waited = 0;; waited += step, step = step < 200 ? step * 2 : step) {
        if (fcntl(fd, F_OFD_SETLK, &whole) == 0)
            return 0;
        int error = errno;
        if (error != EAGAIN && error != EACCES)
            return error;
        // A read lock asked for conflicts with writers only.
        struct flock writer {};
        writer.l_type = F_RDLCK;
        writer.l_whence = SEEK_SET;
        if (fcntl(fd, F_OFD_GETLK, &writer) != 0)
            return errno;
        if (writer.l_type == F_UNLCK && waited >= patience)
            return fcntl(fd, F_OFD_SETLK, &whole) == 0 ? 0 : errno;
        if (writer.l_type != F_UNLCK && !forwriters)
            return error;
        waiting();
        sleepfor(step);
    }
}

// The digest of the file's bytes read again, as the load took it of the
// bytes it read, for a change that the time stamps miss.
int digestof(int fd, std::uint64_t& digest)
{
    linedigest bytes;
    char buffer[1 << 16];
    for (off_t offset = 0;;) {
        ssize_t got = pread(fd, buffer, sizeof buffer, offset);
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        bytes.add(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
    digest = bytes.value();
    return 0;
}

// False, with the fault, for what is no list: a folder, or anything else
// that is not a regular file.
bool regularfile(const struct stat& status, loadfault& fault, int& error)
{
    if (S_ISREG(status.st_mode))
        return true;
    fault = S_ISDIR(status.st_mode) ? loadfault::errno_set : loadfault::notregular;
    error = S_ISDIR(status.st_mode) ? EISDIR : 0;
    return false;
}

// True, with the fault, for a file of the kernel's own: a regular file
// to stat, whose writes act on the kernel. The folder's file system is
// not asked: a /proc/PID/fd link leads to a list on a file system of its
// own.
bool kernelfile(int fd, loadfault& fault, int& error)
{
    static constexpr decltype(statfs::f_type) kinds[] = {
        PROC_SUPER_MAGIC,   SYSFS_MAGIC,         DEBUGFS_MAGIC,  TRACEFS_MAGIC, SECURITYFS_MAGIC,
        CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, EFIVARFS_MAGIC, BPF_FS_MAGIC,  PSTOREFS_MAGIC};
    struct statfs system {};
    if (fstatfs(fd, &system) != 0) {
        error = errno;
        return true;
    }
    for (auto kind : kinds)
        if (system.f_type == kind) {
            fault = loadfault::kernelfile;
            return true;
        }
    return false;
}

// 0 when the folder takes new files, else why not.
int refusesfiles(const folder& where)
{
    return faccessat(where.fd.get(), ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// Attempts at a list that another session keeps replacing under us.
constexpr int reopenings = 100;

// What one attempt at the list came to.
enum class attempt { opened, replaced, failed };

// Opens the list at the path, locks it, and checks that the name still
// leads to the file locked: the session that held the lock may have
// replaced the list, and then it is opened and locked anew.
attempt openonce(listfile& list, waitnote& note, descriptor& fd, loadfault& fault, int& error)
{
    // Looked at before it is opened: opening a device can act on it.
    struct stat status {};
    const char* path = list.path.c_str();
    if (fstatat(list.here.fd.get(), path, &status, 0) != 0) {
        error = errno;
        return attempt::failed;
    }
    if (!regularfile(status, fault, error) || (error = openediting(list, note, fd)) != 0)
        return attempt::failed;
    if (fstat(fd.get(), &status) != 0) {
        error = errno;
        return attempt::failed;
    }
    if (!regularfile(status, fault, error) || kernelfile(fd.get(), fault, error))
        return attempt::failed;
    list.lockerror = list.writable ? lockwhole(fd.get(), note, true, 0) : 0;
    list.locked = list.writable && list.lockerror == 0;
    struct stat named {};
    if (fstatat(list.here.fd.get(), path, &named, 0) != 0) {
        error = errno;
        return attempt::failed;
    }
    return sameinode(named, status) ? attempt::opened : attempt::replaced;
}

// The list opened is the list loaded: its status, where its links lead,
// and a stream to read it from, of a descriptor of its own; the lock
// stays with fd.
std::FILE* startreading(listfile& list, descriptor fd, int& error)
{
    int flags = fcntl(fd.get(), F_GETFL);
    if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        fstat(fd.get(), &list.status) != 0) {
        error = errno;
        return nullptr;
    }
    list.coarse = list.status.st_mtim.tv_nsec == 0 && list.status.st_ctim.tv_nsec == 0;
    list.whereerror = findwhere(list);
    int copy = fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
    std::FILE* stream = copy >= 0 ? fdopen(copy, "r") : nullptr;
    if (stream == nullptr) {
        error = errno;
        if (copy >= 0)
            (void)close(copy);
        return nullptr;
    }
    list.fd = std::move(fd);
    return stream;
}

}  // namespace

std::FILE* openlist(const char* path, listfile& list, loadfault& fault, int& error,
                    void (*waiting)())
{
    fault = loadfault::errno_set;
    list.path = path;
    error = openfolder(AT_FDCWD, ".", list.here);
    waitnote note{waiting};
    descriptor fd;
    attempt got = attempt::failed;
    for (int tries = 0; error == 0 && tries < reopenings; tries++)
        if ((got = openonce(list, note, fd, fault, error)) != attempt::replaced)
            break;
    if (got == attempt::opened) {
        std::FILE* stream = startreading(list, std::move(fd), error);
        if (stream != nullptr) {
            fault = loadfault::none;
            list.hereerror = refusesfiles(list.here);
        }
        return stream;
    }
    if (got == attempt::replaced)
        fault = loadfault::keptreplaced;
    if (fault == loadfault::errno_set && error == ENOENT) {
        error = 0;
        fault = loadfault::none;
        noteabsent(list);
        // No list holds a descriptor that the save's new file would take.
        int held = fcntl(list.here.fd.get(), F_DUPFD_CLOEXEC, 0);
        list.spareerror = held < 0 ? errno : 0;
        list.spare = descriptor(held);
        list.hereerror = refusesfiles(list.here);
    }
    return nullptr;
}

const char* loaderror(loadfault fault, int error)
{
    switch (fault) {
    case loadfault::notregular:
        return "not a regular file";
    case loadfault::kernelfile:
        return "a file of the kernel's, not a list";
    case loadfault::keptreplaced:
        return "it was replaced at every attempt to open it";
    default:
        return std::strerror(error);
    }
}

std::string unlocked(const listfile& list)
{
    if (!list.fd.open() || !list.writable || list.locked)
        return "";
    const bool reader = list.lockerror == EAGAIN || list.lockerror == EACCES;
    return std::string(reader ? "another program holds a read lock on it"
                              : std::strerror(list.lockerror)) +
           "; sessions at once are not kept apart on this list";
}

namespace {

// 0 when the list's folder takes new files, else why not; the current
// folder answered at the load.
int listfolderrefuses(const listfile& list)
{
    return list.where.fd.open() ? refusesfiles(list.where) : list.hereerror;
}

// 0 when a folder takes the rescue file: the current one, or else the one
// the list's links lead to; else why the current one does not.
int norescue(const listfile& list)
{
    int error = list.hereerror;
    if (error != 0 && list.where.fd.open() && refusesfiles(list.where) == 0)
        return 0;
    return error;
}

}  // namespace

std::string unwritable(const listfile& list)
{
    // A list over the file size limit already: neither it nor a rescue
    // file can take the names as they are, and only a shorter list fits.
    rlimit limit{};
    if (list.fd.open() && getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(list.status.st_size) > limit.rlim_cur)
        return std::string(std::strerror(EFBIG)) +
               "; a changed list is lost unless it fits the file size limit";
    int error = list.writable ? list.whereerror : list.writeerror;
    if (!list.fd.open() && list.spareerror != 0)
        return std::string(std::strerror(list.spareerror)) + "; changes cannot be saved";
    if (!list.fd.open())
        error = list.whereerror != 0 ? list.whereerror : listfolderrefuses(list);
    if (error == 0)
        return "";
    return std::string(std::strerror(error)) + (norescue(list) == 0
                                                    ? "; a changed list will be kept beside it"
                                                    : "; changes cannot be saved");
}

std::string unrescued(const listfile& list)
{
    int error = norescue(list);
    if (error == 0)
        return "";
    return std::string(std::strerror(error)) + "; a changed list is lost if its save fails";
}

// Files beside the list ----------------------------------------------------
//
// A changed list goes into a new file in the list's folder, under a fresh
// name, which replaces the list by a rename once it is whole on disk, and
// only while the list is the one loaded, under the session's lock. Where a
// new file would not be the same file to its users (other hard links, an
// owner, group or attribute that cannot be given to it, a folder that
// takes no new file or refuses the rename), the names are written into the
// loaded file itself, with a copy of the old list kept beside it until the
// new one is on disk. Names that cannot go into the list go into a rescue
// file, so that no failure loses them.

namespace {

// A name in the folder as a message shows it, from the current folder.
std::string shownname(const folder& where, const std::string& name)
{
    return where.shown.empty() ? name : where.shown + "/" + name;
}

// Makes the new name durable. A folder opened only as a path cannot be
// synced itself; its file system can, through the file just named.
int syncfolder(const folder& where, const std::string& name)
{
    if (where.readable)
        return fsync(where.fd.get()) == 0 ? 0 : errno;
    int fd = openat(where.fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = syncfs(fd) == 0 ? 0 : errno;
    (void)close(fd);
    return error;
}

// Copies the bytes of the file at from, from its first, to the offset of to.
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

// A write lock on the whole file, for this open of it.
int lockfile(int fd)
{
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &whole) == 0 ? 0 : errno;
}

// What putting a file under a name came to: the errno of the step that
// failed, and whether that step found the name taken. Only the steps that
// take the name mean that by EEXIST, never a write or a sync.
struct published {
    int error = 0;
    bool taken = false;
};

published takingname(int error)
{
    return {error, error == EEXIST};
}

// A file the save makes under a fresh name, the list's name with a word
// that says what it holds and six random letters: made, filled, then put
// under the list's name or kept for the user. One that is neither goes
// again with its owner, so no path of the save cleans up by hand.
class newfile {
public:
    newfile(const folder& where, std::string base) : where_(where), base_(std::move(base)) {}
    newfile(const newfile&) = delete;
    newfile& operator=(const newfile&) = delete;
    ~newfile()
    {
        if (!name_.empty() && !kept_)
            (void)unlinkat(where_.fd.get(), name_.c_str(), 0);
    }

    // 0, or the errno of the open that failed: EEXIST only when every
    // fresh name tried was taken.
    int make(mode_t mode);
    int fd() const { return fd_.get(); }
    bool made() const { return !name_.empty(); }
    std::string shown() const { return shownname(where_, name_); }

    int fill(const lnode* first) { return writelines(first, fd_.get()); }
    int fill(int from) { return copybytes(from, fd_.get()); }
    // Syncs the whole file before it replaces anything. The descriptor
    // stays open with its lock until the file's owner goes; its close can
    // lose nothing the fsync did not report.
    int complete() { return fsync(fd_.get()) == 0 ? 0 : errno; }
    // Completes it and makes its own name durable, so that it is on disk
    // under that name before anything relies on it.
    int settle()
    {
        int error = complete();
        return error == 0 ? syncfolder(where_, name_) : error;
    }
    // Swaps the names of the file and target: the file's own name then
    // holds what target held.
    int exchange(const std::string& target)
    {
        int at = where_.fd.get();
        return renameat2(at, name_.c_str(), at, target.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
    }
    // The status of what the file's own name holds now.
    int status(struct stat& now) const
    {
        return statusnow(where_.fd.get(), name_.c_str(), AT_SYMLINK_NOFOLLOW, now);
    }
    // Renames the file over target.
    int replace(const std::string& target)
    {
        if (renameat(where_.fd.get(), name_.c_str(), where_.fd.get(), target.c_str()) != 0)
            return errno;
        name_.clear();
        return 0;
    }
    // Puts the file under target unless something has taken that name.
    // The names are for a file system that can neither rename without
    // replacing nor link, and not even rename the file over its own claim
    // of the name.
    published publish(const std::string& target, const lnode* first);
    // Leaves the file under its own name, for the user.
    void keep() { kept_ = true; }
    // Removes it now; one that cannot go stays, for the message to name.
    int remove()
    {
        int error = unlinkat(where_.fd.get(), name_.c_str(), 0) == 0 ? 0 : errno;
        name_.clear();
        return error;
    }

    // True when publish claimed the name but the names did not reach it,
    // and the claim could not go again: the list is left empty or part
    // written.
    bool claimleft() const { return claimleft_; }

private:
    published claim(const std::string& target, const lnode* first);
    void unclaim(const std::string& target, int claimed);

    const folder& where_;
    std::string base_;
    std::string name_;
    bool kept_ = false;
    bool claimleft_ = false;
    descriptor fd_;
};

int newfile::make(mode_t mode)
{
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; attempt++) {
        // Six bytes come whole once the kernel's pool is ready.
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) < 0)
            return errno;
        std::string name = base_ + ".";
        for (unsigned char byte : random)
            name += letters[byte % (sizeof letters - 1)];
        int fd = openat(where_.fd.get(), name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
        if (fd < 0) {
            error = errno;
            continue;
        }
        fd_ = descriptor(fd);
        name_ = std::move(name);
        // Held while the save runs, so that a load can tell a file a save
        // left behind from one a save is making.
        (void)lockfile(fd);
        return 0;
    }
    return error;
}

published newfile::publish(const std::string& target, const lnode* first)
{
    int from = where_.fd.get();
    if (renameat2(from, name_.c_str(), from, target.c_str(), RENAME_NOREPLACE) == 0) {
        name_.clear();
        return {};
    }
    if (!anotherway(question::noreplace, errno))
        return takingname(errno);
    // A link refuses a taken name as well; the fresh name then goes with
    // the owner.
    if (linkat(from, name_.c_str(), from, target.c_str(), 0) == 0)
        return {};
    return anotherway(question::linkname, errno) ? claim(target, first) : takingname(errno);
}

// The name is claimed by an empty file of the session's own, which only
// this open may make, write-locked at once so that another session that
// finds it waits; then the whole new file is renamed over the claim. A
// crash in between leaves an empty list and the whole one beside it.
published newfile::claim(const std::string& target, const lnode* first)
{
    int at = where_.fd.get();
    int fd = openat(at, target.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return takingname(errno);
    descriptor claimed(fd);
    // A file system without locks: nobody else can lock the claim either.
    (void)lockfile(fd);
    int error = replace(target);
    if (error == 0)
        return {};
    // Not even a plain rename: the names go into the claim itself.
    if (anotherway(question::renameover, error)) {
        error = writelines(first, fd);
        if (error == 0 && fsync(fd) != 0)
            error = errno;
        if (error == 0)
            return {};
    }
    unclaim(target, fd);
    return {error};
}

// The claim, which the names did not reach, goes again while the name
// still leads to it, so that no empty or part-written list is left. The
// session's lock on it kept other sessions out meanwhile.
void newfile::unclaim(const std::string& target, int claimed)
{
    int at = where_.fd.get();
    struct stat mine {};
    struct stat named {};
    // Where it cannot be told, the claim may be left.
    claimleft_ = true;
    if (fstat(claimed, &mine) != 0)
        return;
    if (fstatat(at, target.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        claimleft_ = errno != ENOENT;
        return;
    }
    // Another file in its place is not this session's to remove.
    claimleft_ = sameinode(mine, named) && unlinkat(at, target.c_str(), 0) != 0;
}

// What a save that did not finish left, found at the next load: a file of
// the save's own kind (the list's name, ".old." or ".new.", six letters or
// digits) that no save holds locked. Nothing is removed or restored here.

// "old" or "new" for a name a save of the list under base makes; null for
// any other, an NFS client's .nfs files among them.
const char* savekind(const char* name, const std::string& base)
{
    constexpr std::size_t letters = 6;
    std::size_t length = std::strlen(name);
    if (length != base.size() + 5 + letters || base.compare(0, base.size(), name, base.size()) != 0)
        return nullptr;
    const char* word = name + base.size();
    for (std::size_t at = base.size() + 5; at < length; at++)
        if (std::isalnum(static_cast<unsigned char>(name[at])) == 0)
            return nullptr;
    if (std::strncmp(word, ".old.", 5) == 0)
        return "old";
    return std::strncmp(word, ".new.", 5) == 0 ? "new" : nullptr;
}

// The mode of the old list that a finished save left, as markfinished
// sets it.
constexpr mode_t finishedmode = S_IRUSR;

// True for a regular file at name that no save holds, as its lock says,
// and that no finished save marked as the old list it could not remove.
bool leftalone(int at, const char* name)
{
    descriptor fd(openat(at, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    return fd.open() && fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode) &&
           (status.st_mode & 07777) != finishedmode && fcntl(fd.get(), F_OFD_GETLK, &probe) == 0 &&
           probe.l_type == F_UNLCK;
}

// Notes the entry at name when it is a file a save left unfinished.
void noteleft(const folder& where, const char* name, const std::string& base, const listfile& list,
              std::vector<leftover>& found)
{
    const char* kind = savekind(name, base);
    if (kind == nullptr || !leftalone(where.fd.get(), name))
        return;
    std::string shown = shownname(where, name);
    if (kind[0] == 'o')
        found.push_back({list.path + " may be incomplete",
                         "a save did not finish; the list before it is kept in " + shown});
    else
        found.push_back({shown + " may hold the whole list of a save that was cut off",
                         "compare it with " + list.path + " before removing it"});
}

// The folder's entries are read through the descriptor the load opened,
// from the start where that open left it, and only here: another open and
// a directory stream's 32 KiB buffer cost a start more than the entries.
void scanfolder(const folder& where, const std::string& base, const listfile& list,
                std::vector<leftover>& found)
{
    if (!where.readable)
        return;
    alignas(dirent64) char entries[4096];
    for (ssize_t got; (got = getdents64(where.fd.get(), entries, sizeof entries)) > 0;)
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            noteleft(where, entry->d_name, base, list, found);
        }
}

// The list's identity -------------------------------------------------------

struct attribute {
    std::string name;
    std::string value;
};
using attributes = std::vector<attribute>;

// What becomes of an attribute of the list's in a new file.
enum class carried {
    copied,      // it belongs to the content: notes, the access list, a label
    capability,  // set again after the last write, which clears it
    pinned,      // it names this inode or hashes its bytes: written in place
};

carried carriedas(const std::string& name)
{
    if (name.rfind("user.", 0) == 0 || name == "system.posix_acl_access" ||
        name == "security.selinux" || name.rfind("security.SMACK64", 0) == 0)
        return carried::copied;
    return name == "security.capability" ? carried::capability : carried::pinned;
}

// The names of the file's extended attributes, each ending in a NUL.
int attributenames(int fd, std::string& names)
{
    for (;;) {
        ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0)
            return anotherway(question::attributes, errno) ? 0 : errno;
        names.resize(static_cast<std::size_t>(size));
        size = flistxattr(fd, names.data(), names.size());
        if (size >= 0) {
            names.resize(static_cast<std::size_t>(size));
            return 0;
        }
        if (errno != ERANGE)  // grown in between
            return errno;
    }
}

int readattributes(int fd, attributes& found)
{
    std::string names;
    int error = attributenames(fd, names);
    for (std::size_t at = 0; error == 0 && at < names.size(); at += std::strlen(&names[at]) + 1) {
        attribute each{&names[at], {}};
        ssize_t size = fgetxattr(fd, each.name.c_str(), nullptr, 0);
        if (size >= 0) {
            each.value.resize(static_cast<std::size_t>(size));
            size = fgetxattr(fd, each.name.c_str(), each.value.data(), each.value.size());
        }
        if (size < 0)
            return errno;
        each.value.resize(static_cast<std::size_t>(size));
        found.push_back(std::move(each));
    }
    return error;
}

// The capabilities, which any write clears, set again after the last.
int givecapability(int fd, const attributes& old)
{
    for (const attribute& each : old)
        if (carriedas(each.name) == carried::capability &&
            fsetxattr(fd, each.name.c_str(), each.value.data(), each.value.size(), 0) != 0)
            return errno;
    return 0;
}

bool pinned(const attributes& old)
{
    for (const attribute& each : old)
        if (carriedas(each.name) == carried::pinned)
            return true;
    return false;
}

// Gives the new file, whose status is made, the list's owner and group
// where they differ, and the list's attributes; 0, or the errno of the
// call that failed. On a file system without owners that is no call. The
// access list the folder handed down goes first, so that the list's own
// attributes find the room.
int giveidentity(int fd, const struct stat& made, const struct stat& list, const attributes& old)
{
    if ((made.st_uid != list.st_uid || made.st_gid != list.st_gid) &&
        fchown(fd, list.st_uid, list.st_gid) != 0)
        return errno;
    std::string inherited;
    if (int error = attributenames(fd, inherited); error != 0)
        return error;
    for (std::size_t at = 0; at < inherited.size(); at += std::strlen(&inherited[at]) + 1)
        if (fremovexattr(fd, &inherited[at]) != 0)
            return errno;
    for (const attribute& each : old)
        if (carriedas(each.name) == carried::copied &&
            fsetxattr(fd, each.name.c_str(), each.value.data(), each.value.size(), 0) != 0)
            return errno;
    return 0;
}

// The list's mode, where the new file's own differs, and its
// capabilities, after the last write, which would clear setuid, setgid
// and the capabilities. 0, or the errno of the call that failed.
int givemode(int fd, const struct stat& made, const struct stat& list, const attributes& old)
{
    if ((made.st_mode & 07777) != (list.st_mode & 07777) && fchmod(fd, list.st_mode & 07777) != 0)
        return errno;
    return givecapability(fd, old);
}

// The save -----------------------------------------------------------------

// What a way of saving came to: the names are in the list (the outcome may
// still say that something after failed), or they are not and go to the
// rescue file, or the rename save found that a new file cannot be the list,
// which is then written in place.
enum class route { done, rescue, inplace };

struct way {
    route next = route::done;
    saveoutcome outcome;
};

saveoutcome ended(saveend end, std::string what, int error = 0)
{
    saveoutcome outcome;
    outcome.end = end;
    outcome.what = std::move(what);
    outcome.error = error;
    return outcome;
}

saveoutcome failure(const listfile& list, int error)
{
    return ended(saveend::failed, "cannot save " + list.path, error);
}

// A file the save could not make: EEXIST from make means every fresh name
// was taken, which no errno says.
saveoutcome notmade(const listfile& list, int error)
{
    if (error != EEXIST)
        return failure(list, error);
    saveoutcome outcome = failure(list, 0);
    outcome.cause = "no free name beside " + list.path;
    return outcome;
}

saveoutcome changed(const listfile& list)
{
    return ended(saveend::keptbeside, list.path + " changed while this session ran");
}

way rescue(saveoutcome outcome)
{
    return {route::rescue, std::move(outcome)};
}

// A step that failed where its question may send the save in place.
way orinplace(question asked, const listfile& list, int error)
{
    return anotherway(asked, error) ? way{route::inplace, {}} : rescue(failure(list, error));
}

// A step's answer, or the errno that kept it from one.
struct answer {
    int error = 0;
    bool yes = false;
};

// Whether the loaded file of the size holds the bytes loaded, read again.
answer bytesasloaded(const listfile& list, off_t size)
{
    if (size != list.status.st_size)
        return {0, false};
    std::uint64_t digest = 0;
    if (int error = digestof(list.fd.get(), digest); error != 0)
        return {error};
    return {0, digest == list.digest};
}

// What a check of the list found: whether it is the one loaded, and the
// status it has now; or the errno that kept the check from an answer.
struct listnow {
    int error = 0;
    bool same = false;
    struct stat status {};
};

// Whether the list is still the one loaded: the path and the folder found
// at the load both lead to it, and it holds the bytes loaded. Its size and
// time stamps as loaded answer that without reading, on a file system
// whose time stamps are finer than seconds; a chmod, a touch or a move
// away and back moves them, and the bytes then answer. Run under the
// session's lock.
listnow unchanged(const listfile& list)
{
    listnow now;
    struct stat there {};
    struct stat named {};
    if ((now.error = statusnow(list.fd.get(), "", AT_EMPTY_PATH, now.status)) != 0)
        return now;
    int error =
        statusnow(list.listfolder().fd.get(), list.name.c_str(), AT_SYMLINK_NOFOLLOW, there);
    if (error == 0)
        error = statusnow(list.here.fd.get(), list.path.c_str(), 0, named);
    // A path that no longer leads to a file this user may reach is no
    // longer the list's: a link planted in a sticky folder, a folder put in
    // the way.
    if (error != 0 || !sameinode(there, list.status) || !sameinode(named, list.status)) {
        now.error = anotherway(question::stillthere, error) ? 0 : error;
        return now;
    }
    const struct stat& old = list.status;
    if (!list.coarse && now.status.st_size == old.st_size &&
        sametime(now.status.st_mtim, old.st_mtim) && sametime(now.status.st_ctim, old.st_ctim)) {
        now.same = true;
        return now;
    }
    answer bytes = bytesasloaded(list, now.status.st_size);
    now.error = bytes.error;
    now.same = bytes.yes;
    return now;
}

// Whether the folder lets files be added but never renamed or removed.
answer appendonly(const folder& where)
{
    int flags = 0;
    if (!where.readable)
        return {};
    if (ioctl(where.fd.get(), FS_IOC_GETFLAGS, &flags) != 0)
        return {anotherway(question::folderflags, errno) ? 0 : errno};
    return {0, (flags & FS_APPEND_FL) != 0};
}

// A list that could not be locked, which only the exchange would replace.
saveoutcome unguarded(const listfile& list)
{
    saveoutcome outcome = failure(list, 0);
    outcome.cause = "it cannot be locked against another session's save";
    return outcome;
}

// How long the save waits for a program that reads the list to let go of
// its read lock, when the load could not have the list's lock.
constexpr long readerwait = 2000;

// The list that was not the one loaded at a check, or could not be checked.
way notloaded(const listfile& list, const listnow& now)
{
    return rescue(now.error != 0 ? failure(list, now.error) : changed(list));
}

// Whether what the exchange took out of the list's place is the list
// loaded as the last check found it; the change time, which the exchange
// itself moves, is no change.
answer takenout(const listfile& list, const struct stat& out, const struct stat& last)
{
    if (!sameinode(out, list.status) || out.st_nlink != last.st_nlink)
        return {0, false};
    if (!list.coarse && out.st_size == last.st_size && sametime(out.st_mtim, last.st_mtim))
        return {0, true};
    return bytesasloaded(list, out.st_size);
}

// What may be said once the names are in the list, made before they are:
// memory running out after that must not make a saved list a failure.
struct aftermath {
    saveoutcome unsynced;   // the folder could not be synced
    saveoutcome unremoved;  // the file of the old list beside it could not go
};

aftermath prepare(const listfile& list, const newfile& beside)
{
    return {ended(saveend::failed, "cannot sync the folder of " + list.path),
            ended(saveend::saved,
                  list.path + " is saved; cannot remove the old list in " + beside.shown())};
}

// The old list that a finished save could not remove is left readable by
// its owner alone: the mark by which a later load tells it from what a
// save that was cut off left. A copy is made 0600; only a new file given
// a list's mode 0400, which root alone saves, looks the same.
void markfinished(int fd)
{
    (void)fchmod(fd, finishedmode);
}

way said(saveoutcome& outcome, int error)
{
    outcome.error = error;
    return {route::done, std::move(outcome)};
}

// The new file and the list have swapped names. What came out goes where
// it is the list loaded; anything else, another program's list put there
// since the last check, is put back at once, and the names are kept
// beside it. Of what then comes out again, only this session's own file
// goes.
way exchanged(const listfile& list, newfile& file, const struct stat& last, const struct stat& made,
              aftermath& after)
{
    struct stat out {};
    int error = file.status(out);
    answer loaded = error != 0 ? answer{error} : takenout(list, out, last);
    if (loaded.yes) {
        int removed = file.remove();
        if ((error = syncfolder(list.listfolder(), list.name)) != 0)
            return said(after.unsynced, error);
        if (removed != 0) {
            markfinished(list.fd.get());
            return said(after.unremoved, removed);
        }
        return {};
    }
    if ((error = file.exchange(list.name)) != 0) {
        saveoutcome outcome = failure(list, error);
        outcome.cause = "the list it replaced is kept in " + file.shown();
        file.keep();
        return {route::done, outcome};
    }
    if (file.status(out) != 0 || !sameinode(out, made))
        file.keep();
    return rescue(loaded.error != 0 ? failure(list, loaded.error) : changed(list));
}

// The rename save: the names into a new file that takes the identity the
// list has now, renamed over the list; or the word that a new file cannot
// be the list, which is then written in place.
way byrename(const lnode* first, const listfile& list, const struct stat& now,
             const attributes& old, bool locked)
{
    newfile file(list.listfolder(), list.name + ".new");
    int error = file.make(0600);
    if (error != 0)
        return anotherway(question::makefile, error) ? way{route::inplace, {}}
                                                     : rescue(notmade(list, error));
    struct stat made {};
    if (fstat(file.fd(), &made) != 0)
        return rescue(failure(list, errno));
    if ((error = giveidentity(file.fd(), made, now, old)) != 0)
        return orinplace(question::identity, list, error);
    if ((error = file.fill(first)) != 0)
        return rescue(failure(list, error));
    if ((error = givemode(file.fd(), made, now, old)) != 0)
        return orinplace(question::identity, list, error);
    if ((error = file.complete()) != 0)
        return rescue(failure(list, error));
    listnow last = unchanged(list);
    if (!last.same)
        return notloaded(list, last);
    aftermath after = prepare(list, file);
    if ((error = file.exchange(list.name)) == 0)
        return exchanged(list, file, last.status, made, after);
    if (!anotherway(question::exchange, error))
        return orinplace(question::renameover, list, error);
    // Only the lock keeps another session's save from the moment between
    // the last check and a plain rename.
    if (!locked)
        return rescue(unguarded(list));
    if ((error = file.replace(list.name)) != 0)
        return orinplace(question::renameover, list, error);
    if ((error = syncfolder(list.listfolder(), list.name)) != 0)
        return said(after.unsynced, error);
    return {};
}

// Room for size bytes before the first is written, without changing the
// file's size: a full disk or a size limit then stops the save with the
// old list whole.
int reserve(int fd, std::size_t size)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return errno;
    if (limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur)
        return EFBIG;
    if (size == 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0)
        return 0;
    return anotherway(question::reserve, errno) ? 0 : errno;
}

// A copy of the old list, under a name that is on disk before the list's
// first byte is overwritten: beside it, or in the current folder where the
// list's folder takes no file; none where neither does, or in a folder that
// would not let it go again.
int keepold(const listfile& list, bool appending, newfile& beside, newfile& here)
{
    if (appending)
        return 0;
    newfile* copy = &beside;
    int error = beside.make(0600);
    if (anotherway(question::makefile, error) && list.where.fd.open()) {
        copy = &here;
        error = here.make(0600);
    }
    if (anotherway(question::makefile, error))
        return 0;
    if (error == 0)
        error = copy->fill(list.fd.get());
    return error == 0 ? copy->settle() : error;
}

// The names into the loaded file, from its first byte.
int overwrite(const lnode* first, const listfile& list, std::size_t size)
{
    int fd = list.fd.get();
    if (lseek(fd, 0, SEEK_SET) != 0)
        return errno;
    if (int error = writelines(first, fd); error != 0)
        return error;
    // A file no longer than the names is as long as they are: no call,
    // which some FUSE drivers do not have.
    if (list.status.st_size > static_cast<off_t>(size) &&
        ftruncate(fd, static_cast<off_t>(size)) != 0)
        return errno;
    return 0;
}

// The setuid and setgid bits that the mode was had and the mode now
// lacks, for a message; null where none is lost.
const char* lostbits(mode_t was, mode_t now)
{
    mode_t lost = was & ~now & (S_ISUID | S_ISGID);
    if (lost == (S_ISUID | S_ISGID))
        return "set-user-ID and set-group-ID bits";
    if (lost == S_ISUID)
        return "set-user-ID bit";
    return lost == S_ISGID ? "set-group-ID bit" : nullptr;
}

// What a write into the loaded file took from it, put back, as the status
// at the load says it had: setuid, and setgid on a file its group may run,
// which a write by anyone without the right to keep them clears, or on one
// it may not run, where the write cleared it; and the
// capabilities, which any write clears. The list holds the names by now:
// what cannot be put back, or what the kernel drops again (setgid, for an
// owner outside the file's group), is a note on a saved list, said in
// the room made for it before the write, as no memory may be left.
saveoutcome putback(const listfile& list, const attributes& old, saveoutcome note)
{
    int fd = list.fd.get();
    mode_t mode = list.status.st_mode;
    bool cleared = (mode & S_ISUID) != 0 || (mode & (S_ISGID | S_IXGRP)) == (S_ISGID | S_IXGRP);
    // Without group execution, setgid goes at a write only for a writer
    // outside the file's group, as the kernel now clears it: looked at.
    struct stat written {};
    if (!cleared && (mode & S_ISGID) != 0)
        cleared = fstat(fd, &written) != 0 || (written.st_mode & S_ISGID) == 0;
    const char* lost = nullptr;
    if (cleared && fchmod(fd, mode & 07777) != 0) {
        note.error = errno;
        lost = lostbits(mode, 0);
    } else if (int error = givecapability(fd, old); error != 0) {
        note.error = error;
        lost = "capabilities";
    }
    struct stat now {};
    if (lost == nullptr && cleared && fstat(fd, &now) == 0 &&
        (lost = lostbits(mode, now.st_mode)) != nullptr)
        note.cause = "the system cleared it";
    if (lost == nullptr)
        return {};
    note.what = list.path;
    note.what += " is saved without its ";
    note.what += lost;
    return note;
}

// The room for the note of putback, made while memory may still be had.
saveoutcome noteroom(const listfile& list)
{
    saveoutcome note;
    note.what.reserve(list.path.size() + 64);
    note.cause.reserve(32);
    return note;
}

// The names did not all reach the loaded file: the copy of the old list,
// where there is one, stays for the user, and the message names it.
way torn(const listfile& list, int error, newfile* copy)
{
    if (copy != nullptr)
        copy->keep();
    saveoutcome outcome = failure(list, error);
    outcome.oldcopy = copy != nullptr ? copy->shown() : "";
    outcome.torn = copy == nullptr;
    return rescue(outcome);
}

// The save into the loaded file itself, through the descriptor the
// session locked.
way inplace(const lnode* first, const listfile& list, const attributes& old, bool appending)
{
    std::size_t size = savedsize(first);
    newfile beside(list.listfolder(), list.name + ".old");
    newfile here(list.here, list.path + ".old");
    if (int error = keepold(list, appending, beside, here); error != 0)
        return rescue(notmade(list, error));
    newfile* copy = beside.made() ? &beside : here.made() ? &here : nullptr;
    // Checked after the copy, so that the copy is the list as loaded, and
    // before the reservation, which is this save's own change.
    if (listnow now = unchanged(list); !now.same)
        return notloaded(list, now);
    if (int error = reserve(list.fd.get(), size); error != 0)
        return rescue(failure(list, error));
    aftermath after = prepare(list, copy != nullptr ? *copy : beside);
    saveoutcome note = noteroom(list);
    if (int error = overwrite(first, list, size); error != 0)
        return torn(list, error, copy);
    // Before the fsync, so that the mode put back is on disk with the names.
    note = putback(list, old, std::move(note));
    if (fsync(list.fd.get()) != 0)
        return torn(list, errno, copy);
    if (copy == nullptr)
        return {route::done, note};
    if (int error = copy->remove(); error != 0) {
        markfinished(copy->fd());
        return said(after.unremoved, error);
    }
    return {route::done, note};
}

// The save of a list that was there at the load.
way saveloaded(const lnode* first, const listfile& list, void (*waiting)())
{
    if (!list.writable)
        return rescue(failure(list, list.writeerror));
    if (list.whereerror != 0)
        return rescue(failure(list, list.whereerror));
    // A lock the load could not have is asked for again: a reader may have
    // let go by now.
    waitnote note{waiting};
    const bool locked = list.locked || lockwhole(list.fd.get(), note, false, readerwait) == 0;
    // Nothing is made beside a list that is no longer there.
    listnow now = unchanged(list);
    if (!now.same)
        return notloaded(list, now);
    attributes old;
    answer appending;
    int error = readattributes(list.fd.get(), old);
    if (error == 0)
        error = (appending = appendonly(list.listfolder())).error;
    if (error != 0)
        return rescue(failure(list, error));
    // A new file would not be the same file to its users.
    if (now.status.st_nlink == 1 && !appending.yes && !pinned(old)) {
        way renamed = byrename(first, list, now.status, old, locked);
        if (renamed.next != route::inplace)
            return renamed;
    }
    // A write in place has no exchange to tell another session's save.
    if (!locked)
        return rescue(unguarded(list));
    return inplace(first, list, old, appending.yes);
}

// The dangling symbolic link the load found is still there, as it was,
// and its folder part still leads to the folder opened at the load: a
// folder renamed or a folder link pointed elsewhere makes another link.
bool samelink(const listfile& list)
{
    struct stat now {};
    std::string text;
    if (fstatat(list.here.fd.get(), list.path.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameinode(now, list.link) || now.st_uid != list.link.st_uid ||
        !sametime(now.st_ctim, list.link.st_ctim) ||
        readlinktext(list.here.fd.get(), list.path, text) != 0 || text != list.linktext)
        return false;
    if (!list.where.fd.open())
        return true;
    std::string folderpart;
    std::string last;
    splitlink(text, folderpart, last);
    descriptor there(
        openat(list.here.fd.get(), folderpart.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat opened {};
    return there.open() && fstat(there.get(), &now) == 0 &&
           fstat(list.where.fd.get(), &opened) == 0 && sameinode(now, opened);
}

// The save of a list that was not there at the load: a new file, put under
// the list's name, or where the dangling link leads, only while nothing
// has taken that name.
way savenew(const lnode* first, const listfile& list)
{
    if (list.dangling && !samelink(list))
        return rescue(changed(list));
    if (list.whereerror != 0)
        return rescue(failure(list, list.whereerror));
    newfile file(list.listfolder(), list.name + ".new");
    int error = file.make(0666);
    if (error != 0)
        return rescue(notmade(list, error));
    if ((error = file.fill(first)) == 0)
        error = file.complete();
    aftermath after = prepare(list, file);
    if (error != 0)
        return rescue(failure(list, error));
    published put = file.publish(list.name, first);
    if (put.taken)
        return rescue(
            ended(saveend::keptbeside, list.path + " was created while this session ran"));
    if ((error = put.error) != 0) {
        saveoutcome outcome = failure(list, error);
        outcome.torn = file.claimleft();
        return rescue(outcome);
    }
    if ((error = syncfolder(list.listfolder(), list.name)) != 0)
        return said(after.unsynced, error);
    return {};
}

// The names in a new file of their own in the folder, which only the user
// may read, as the list may be private.
int keepnames(const lnode* first, const folder& where, const std::string& path, std::string& shown)
{
    newfile file(where, path + ".rescue");
    int error = file.make(0600);
    if (error == 0)
        error = file.fill(first);
    if (error == 0)
        error = file.settle();
    if (error != 0)
        return error;
    shown = file.shown();
    file.keep();
    return 0;
}

// The names go into a rescue file: in the current folder, or else in the
// folder of the file a link leads to.
saveoutcome rescued(const lnode* first, const listfile& list, saveoutcome outcome)
{
    outcome.rescuing = true;
    outcome.rescueerror = keepnames(first, list.here, list.path, outcome.rescue);
    struct stat here {};
    struct stat there {};
    if (outcome.rescueerror != 0 && list.where.fd.open() && fstat(list.here.fd.get(), &here) == 0 &&
        fstat(list.where.fd.get(), &there) == 0 && !sameinode(here, there) &&
        keepnames(first, list.where, list.path, outcome.rescue) == 0)
        outcome.rescueerror = 0;
    // make's EEXIST: every fresh name was taken.
    if (outcome.rescueerror == EEXIST)
        outcome.rescuecause = "no free name beside " + list.path;
    return outcome;
}

}  // namespace

// Memory held back while the save runs, and given up where memory runs
// out, so that the rescue and its message can still be had.
constexpr std::size_t parachute = std::size_t{1} << 20;

saveoutcome savestorage(lnode* first, listfile& list, void (*waiting)())
{
    list.spare = descriptor();
    std::unique_ptr<char[]> spare(new (std::nothrow) char[parachute]);
    try {
        way tried = list.fd.open() ? saveloaded(first, list, waiting) : savenew(first, list);
        if (tried.next != route::rescue)
            return tried.outcome;
        return rescued(first, list, std::move(tried.outcome));
    } catch (const std::bad_alloc&) {
        // Whatever the save had made beside the list went with its owner;
        // the list is as it was.
        spare.reset();
        return rescued(first, list, failure(list, ENOMEM));
    }
}

std::vector<leftover> leftbehind(const listfile& list)
{
    std::vector<leftover> found;
    scanfolder(list.here, list.path, list, found);
    struct stat here {};
    struct stat there {};
    if (list.where.fd.open() && fstat(list.here.fd.get(), &here) == 0 &&
        fstat(list.where.fd.get(), &there) == 0 && !sameinode(here, there))
        scanfolder(list.where, list.name, list, found);
    return found;
}

std::string reason(const saveoutcome& outcome)
{
    std::string why;
    auto add = [&why](const std::string& part) { why += (why.empty() ? "" : "; ") + part; };
    if (outcome.error != 0)
        add(std::strerror(outcome.error));
    if (!outcome.cause.empty())
        add(outcome.cause);
    if (!outcome.oldcopy.empty())
        add("the old list is kept in " + outcome.oldcopy);
    if (outcome.torn)
        add("the file may be incomplete");
    if (outcome.rescuing && outcome.rescueerror == 0)
        add("the list is saved in " + outcome.rescue);
    else if (outcome.rescuing)
        add("the list could not be kept: " + (outcome.rescuecause.empty()
                                                  ? std::string(std::strerror(outcome.rescueerror))
                                                  : outcome.rescuecause));
    return why;
}
