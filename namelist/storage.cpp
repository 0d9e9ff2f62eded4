// The storage file: storage.dat, one name a line, carried between a stream
// and the name chain; finding and locking the list at the load, and the
// save, a small transaction that replaces the list or keeps the names
// beside it, never neither.
#include "storage.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
    outbuffer out(stream);
    out.putlines(first);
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

// A second descriptor of the folder, for a listfile to own.
int copyfolder(const folder& from, folder& copy)
{
    int fd = fcntl(from.fd.get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    copy.fd = descriptor(fd);
    copy.readable = from.readable;
    copy.shown = from.shown;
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

// Takes one step through the link at name in at: to the folder its text
// names, opened into next, and the name there.
int followlink(int at, const std::string& shown, std::string& name, folder& next)
{
    std::string text;
    int error = readlinktext(at, name, text);
    if (error != 0)
        return error;
    std::string folderpart;
    splitlink(text, folderpart, name);
    // A text ending in a slash names a folder, which is no list.
    if (name.empty())
        return EISDIR;
    // Another name in the same folder: next stays closed.
    if (folderpart.empty())
        return 0;
    error = openfolder(at, folderpart, next);
    next.shown = joined(shown, folderpart);
    return error;
}

// Where the list lies: the folder that the symbolic links of the path's
// last part lead to, and the list's name there. The kernel resolved the
// same links for the load; the save checks that they still lead to the
// file loaded.
int findwhere(listfile& list)
{
    folder at;
    int error = copyfolder(list.here, at);
    std::string name = list.path;
    for (int links = 0; error == 0; links++) {
        struct stat status {};
        if (fstatat(at.fd.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        if (!S_ISLNK(status.st_mode))
            break;
        if (links == maxlinks)
            return ELOOP;
        folder next;
        error = followlink(at.fd.get(), at.shown, name, next);
        if (error == 0 && next.fd.open())
            at = std::move(next);
    }
    if (error != 0)
        return error;
    list.where = std::move(at);
    list.name = name;
    return 0;
}

// No list at the path: the name is free, or a dangling symbolic link,
// whose file the save may make, and only through this link.
void noteabsent(listfile& list)
{
    list.whereerror = copyfolder(list.here, list.where);
    list.name = list.path;
    struct stat link {};
    if (fstatat(list.here.fd.get(), list.path.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(link.st_mode))
        return;
    list.dangling = true;
    list.link = link;
    int error = readlinktext(list.here.fd.get(), list.path, list.linktext);
    std::string folderpart;
    if (error == 0)
        splitlink(list.linktext, folderpart, list.name);
    if (error == 0 && list.name.empty())
        error = EISDIR;
    if (error == 0 && !folderpart.empty()) {
        folder there;
        error = openfolder(list.here.fd.get(), folderpart, there);
        there.shown = joined("", folderpart);
        list.where = std::move(there);
    }
    // One link is followed: a last part that is itself a link, or anything
    // else that has appeared there, takes no list.
    struct stat target {};
    if (error == 0 &&
        fstatat(list.where.fd.get(), list.name.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0)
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
        if (opened < 0 &&
            (errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY)) {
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

// Takes a write lock on the whole list, held until the process ends. An
// open-file-description lock belongs to this open of the file alone, so
// the streams made from it may come and go. Only a writer is waited for:
// a program that holds a read lock to look at the list cannot hold up a
// session, which then goes on without the lock, as where the file system
// has no locks.
void lockwhole(int fd, waitnote& waiting)
{
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    for (long step = 10;; step = step < 200 ? step * 2 : step) {
        if (fcntl(fd, F_OFD_SETLK, &whole) == 0)
            return;
        if (errno != EAGAIN && errno != EACCES)
            return;
        // A read lock asked for conflicts with writers only.
        struct flock writer {};
        writer.l_type = F_RDLCK;
        writer.l_whence = SEEK_SET;
        if (fcntl(fd, F_OFD_GETLK, &writer) != 0)
            return;
        if (writer.l_type == F_UNLCK) {
            (void)fcntl(fd, F_OFD_SETLK, &whole);
            return;
        }
        waiting();
        sleepfor(step);
    }
}

// A digest of the file's bytes, for a change that the time stamps miss.
int digestof(int fd, std::uint64_t& digest)
{
    digest = 14695981039346656037U;
    char buffer[1 << 16];
    for (off_t offset = 0;;) {
        ssize_t got = pread(fd, buffer, sizeof buffer, offset);
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        for (ssize_t i = 0; i < got; i++)
            digest = (digest ^ static_cast<unsigned char>(buffer[i])) * 1099511628211U;
        offset += got;
    }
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

// Attempts at a list that another session keeps replacing under us.
constexpr int reopenings = 100;

}  // namespace

std::FILE* openlist(const char* path, listfile& list, loadfault& fault, int& error,
                    void (*waiting)())
{
    fault = loadfault::errno_set;
    list.path = path;
    error = openfolder(AT_FDCWD, ".", list.here);
    waitnote note{waiting};
    for (int attempt = 0; error == 0 && attempt < reopenings; attempt++) {
        // Looked at before it is opened: opening a device can act on it.
        struct stat status {};
        if (fstatat(list.here.fd.get(), path, &status, 0) != 0) {
            error = errno;
            break;
        }
        if (!regularfile(status, fault, error))
            return nullptr;
        descriptor fd;
        if ((error = openediting(list, note, fd)) != 0)
            break;
        if (fstat(fd.get(), &status) != 0) {
            error = errno;
            return nullptr;
        }
        if (!regularfile(status, fault, error))
            return nullptr;
        if (list.writable)
            lockwhole(fd.get(), note);
        // The session that held the lock may have replaced the list: then
        // the name leads to another file, which is opened and locked anew.
        struct stat named {};
        if (fstatat(list.here.fd.get(), path, &named, 0) != 0) {
            error = errno;
            break;
        }
        if (!sameinode(named, status))
            continue;
        int flags = fcntl(fd.get(), F_GETFL);
        if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0 ||
            fstat(fd.get(), &list.status) != 0) {
            error = errno;
            break;
        }
        list.coarse = list.status.st_mtim.tv_nsec == 0 && list.status.st_ctim.tv_nsec == 0;
        if (list.coarse && (error = digestof(fd.get(), list.digest)) != 0)
            break;
        list.whereerror = findwhere(list);
        // The stream's descriptor is its own; the lock stays with fd.
        int copy = fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
        std::FILE* stream = copy >= 0 ? fdopen(copy, "r") : nullptr;
        if (stream == nullptr) {
            error = errno;
            if (copy >= 0)
                (void)close(copy);
            break;
        }
        list.fd = std::move(fd);
        fault = loadfault::none;
        return stream;
    }
    if (error == ENOENT) {
        error = 0;
        fault = loadfault::none;
        noteabsent(list);
    } else if (error == 0) {
        error = EAGAIN;
    }
    return nullptr;
}

const char* loaderror(loadfault fault, int error)
{
    return fault == loadfault::notregular ? "not a regular file" : std::strerror(error);
}

namespace {

// 0 when the folder takes new files, else why not.
int refusesfiles(const folder& where)
{
    return faccessat(where.fd.get(), ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

}  // namespace

std::string unwritable(const listfile& list)
{
    int error = list.writable ? list.whereerror : list.writeerror;
    if (!list.fd.open())
        error = list.whereerror != 0 ? list.whereerror : refusesfiles(list.where);
    if (error == 0)
        return "";
    bool beside =
        refusesfiles(list.here) == 0 || (list.where.fd.open() && refusesfiles(list.where) == 0);
    return std::string(std::strerror(error)) +
           (beside ? "; a changed list will be kept beside it" : "; changes cannot be saved");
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

// Writes the names to the file from its current offset.
int writelist(lnode* first, int fd)
{
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);  // the stream closes what it is given
    if (copy < 0)
        return errno;
    std::FILE* stream = fdopen(copy, "w");
    if (stream == nullptr) {
        int error = errno;
        (void)close(copy);
        return error;
    }
    // The names come a full buffer at a time; through a buffer of the
    // stream's own each would go in two writes, at the edge of that one.
    (void)std::setvbuf(stream, nullptr, _IONBF, 0);
    errno = 0;
    (void)savefile(first, stream);
    int error = 0;
    if (std::fflush(stream) == EOF || std::ferror(stream))
        error = errno != 0 ? errno : EIO;
    if (std::fclose(stream) == EOF && error == 0)
        error = errno;
    return error;
}

// A file the save makes under a fresh name, the list's name with a word
// that says what it holds and six random letters: made, written, then
// put under the list's name or kept for the user. One that is neither
// goes again with its owner, so no path of the save cleans up by hand.
class newfile {
public:
    newfile(const folder& where, std::string base) : where_(where), base_(std::move(base)) {}
    newfile(const newfile&) = delete;
    newfile& operator=(const newfile&) = delete;
    ~newfile()
    {
        if (!name_.empty())
            (void)unlinkat(where_.fd.get(), name_.c_str(), 0);
    }

    int make(mode_t mode);
    int fd() const { return fd_.get(); }
    const std::string& name() const { return name_; }
    std::string shown() const { return shownname(where_, name_); }

    // Syncs and closes the whole file before it replaces anything. With
    // nothing between the fsync and the close, the close cannot lose data
    // the fsync did not report.
    int complete()
    {
        int error = fsync(fd_.get()) == 0 ? 0 : errno;
        fd_ = descriptor();
        return error;
    }
    // Renames the file over target.
    int replace(const std::string& target)
    {
        if (renameat(where_.fd.get(), name_.c_str(), where_.fd.get(), target.c_str()) != 0)
            return errno;
        name_.clear();
        return 0;
    }
    // Puts the file under target unless something has taken that name:
    // EEXIST then.
    int publish(const std::string& target);
    // Leaves the file under its own name, for the user.
    void keep() { name_.clear(); }
    // Removes it now; one that cannot go stays, for the message to name.
    int remove()
    {
        int error = unlinkat(where_.fd.get(), name_.c_str(), 0) == 0 ? 0 : errno;
        name_.clear();
        return error;
    }

private:
    const folder& where_;
    std::string base_;
    std::string name_;
    descriptor fd_;
};

int newfile::make(mode_t mode)
{
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; attempt++) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return errno != 0 ? errno : EIO;
        std::string name = base_ + ".";
        for (unsigned char byte : random)
            name += letters[byte % (sizeof letters - 1)];
        int fd = openat(where_.fd.get(), name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
        if (fd >= 0) {
            fd_ = descriptor(fd);
            name_ = name;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int newfile::publish(const std::string& target)
{
    int from = where_.fd.get();
    if (renameat2(from, name_.c_str(), from, target.c_str(), RENAME_NOREPLACE) == 0) {
        name_.clear();
        return 0;
    }
    if (errno != EINVAL)
        return errno;
    // A file system without the flag (NFS): a link refuses a taken name as
    // well, and the fresh name then goes with the owner.
    return linkat(from, name_.c_str(), from, target.c_str(), 0) == 0 ? 0 : errno;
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
            return errno == ENOTSUP ? 0 : errno;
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

bool pinned(const attributes& old)
{
    for (const attribute& each : old)
        if (carriedas(each.name) == carried::pinned)
            return true;
    return false;
}

// The reasons a new file cannot take the list's owner, group or an
// attribute: not allowed (EPERM, EACCES), an id unmapped in a user
// namespace (EINVAL), or no room or support for it there.
bool refusal(int error)
{
    return error == EPERM || error == EACCES || error == EINVAL || error == ENOTSUP ||
           error == E2BIG || error == ERANGE || error == ENOSPC;
}

// Gives the new file the list's owner, group and attributes; refused,
// with 0, where it cannot take them. The access list the folder handed
// down goes first, so that the list's own attributes find the room.
int giveidentity(int fd, const listfile& list, const attributes& old, bool& refused)
{
    int error = fchown(fd, list.status.st_uid, list.status.st_gid) == 0 ? 0 : errno;
    std::string inherited;
    if (error == 0)
        error = attributenames(fd, inherited);
    for (std::size_t at = 0; error == 0 && at < inherited.size();
         at += std::strlen(&inherited[at]) + 1)
        if (fremovexattr(fd, &inherited[at]) != 0)
            error = errno;
    for (const attribute& each : old)
        if (error == 0 && carriedas(each.name) == carried::copied &&
            fsetxattr(fd, each.name.c_str(), each.value.data(), each.value.size(), 0) != 0)
            error = errno;
    refused = refusal(error);
    return refused ? 0 : error;
}

// What the last write took from the file: setuid and setgid, which a
// write by anyone but root clears, and the capabilities, which any write
// clears.
int restoreprivileges(int fd, const listfile& list, const attributes& old, bool& refused)
{
    struct stat now {};
    int error = fstat(fd, &now) == 0 ? 0 : errno;
    if (error == 0 && (now.st_mode & 07777) != (list.status.st_mode & 07777) &&
        fchmod(fd, list.status.st_mode & 07777) != 0)
        error = errno;
    for (const attribute& each : old)
        if (error == 0 && carriedas(each.name) == carried::capability &&
            fsetxattr(fd, each.name.c_str(), each.value.data(), each.value.size(), 0) != 0)
            error = errno;
    refused = refusal(error);
    return refused ? 0 : error;
}

// The save -----------------------------------------------------------------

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

saveoutcome changed(const listfile& list)
{
    return ended(saveend::keptbeside, list.path + " changed while this session ran");
}

// The names in a new file of their own in the folder, which only the user
// may read, as the list may be private.
int keepnames(lnode* first, const folder& where, const std::string& path, std::string& shown)
{
    newfile rescue(where, path + ".rescue");
    int error = rescue.make(0600);
    if (error == 0)
        error = writelist(first, rescue.fd());
    if (error == 0)
        error = rescue.complete();
    if (error == 0)
        error = syncfolder(where, rescue.name());
    if (error != 0)
        return error;
    shown = rescue.shown();
    rescue.keep();
    return 0;
}

// The names go into a rescue file: in the current folder, or else in the
// folder of the file a link leads to.
saveoutcome rescued(lnode* first, const listfile& list, saveoutcome outcome)
{
    outcome.rescuing = true;
    outcome.rescueerror = keepnames(first, list.here, list.path, outcome.rescue);
    struct stat here {};
    struct stat there {};
    if (outcome.rescueerror != 0 && list.where.fd.open() && fstat(list.here.fd.get(), &here) == 0 &&
        fstat(list.where.fd.get(), &there) == 0 && !sameinode(here, there) &&
        keepnames(first, list.where, list.path, outcome.rescue) == 0)
        outcome.rescueerror = 0;
    return outcome;
}

// Whether the list is still the one loaded: the path and the folder found
// at the load both lead to it, and its size, time stamps and, where they
// are whole seconds, bytes are as they were. Run under the session's lock.
int unchanged(const listfile& list, bool& same)
{
    same = false;
    struct stat now {};
    struct stat there {};
    struct stat named {};
    if (fstat(list.fd.get(), &now) != 0)
        return errno;
    // A path that no longer leads to a file this user may reach is no
    // longer the list's: a link planted in a sticky folder, a folder put in
    // the way.
    if (fstatat(list.where.fd.get(), list.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        fstatat(list.here.fd.get(), list.path.c_str(), &named, 0) != 0)
        return errno == ENOENT || errno == EACCES || errno == ELOOP || errno == ENOTDIR ? 0 : errno;
    // Every write and every change of the time stamps moves the change
    // time, but only by the kernel's tick: a write within the tick of the
    // load still shows in the size, or, on whole seconds, in the bytes.
    const struct stat& old = list.status;
    same = sameinode(there, old) && sameinode(named, old) && now.st_size == old.st_size &&
           sametime(now.st_ctim, old.st_ctim);
    std::uint64_t digest = 0;
    if (same && list.coarse) {
        if (int error = digestof(list.fd.get(), digest); error != 0)
            return error;
        same = digest == list.digest;
    }
    return 0;
}

// Whether the folder lets files be added but never renamed or removed.
int appendonly(const folder& where, bool& appending)
{
    int flags = 0;
    appending = false;
    if (!where.readable)
        return 0;
    if (ioctl(where.fd.get(), FS_IOC_GETFLAGS, &flags) == 0) {
        appending = (flags & FS_APPEND_FL) != 0;
        return 0;
    }
    // A file system without such flags has no append-only folders.
    return errno == ENOTTY || errno == ENOTSUP || errno == EINVAL ? 0 : errno;
}

// A folder that takes no new file: the list is written in place.
bool takesnofile(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// The rename save: the names into a new file that takes the list's
// identity, renamed over the list. Nothing where the new file cannot be
// the old one: the list is then written in place.
std::optional<saveoutcome> byrename(lnode* first, const listfile& list, const attributes& old)
{
    newfile file(list.where, list.name + ".new");
    int error = file.make(0600);
    if (takesnofile(error))
        return std::nullopt;
    bool refused = false;
    if (error == 0)
        error = giveidentity(file.fd(), list, old, refused);
    if (error == 0 && !refused)
        error = writelist(first, file.fd());
    if (error == 0 && !refused)
        error = restoreprivileges(file.fd(), list, old, refused);
    if (refused)
        return std::nullopt;
    if (error == 0)
        error = file.complete();
    bool same = false;
    if (error == 0)
        error = unchanged(list, same);
    if (error == 0 && !same)
        return rescued(first, list, changed(list));
    if (error == 0)
        error = file.replace(list.name);
    // A file mounted on the list's name cannot be renamed over.
    if (error == EBUSY)
        return std::nullopt;
    if (error != 0)
        return rescued(first, list, failure(list, error));
    if (error = syncfolder(list.where, list.name); error != 0)
        return ended(saveend::failed, "cannot sync the folder of " + list.path, error);
    return saveoutcome{};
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
    // A file system that reserves nothing: the copy of the old list guards it.
    return errno == EOPNOTSUPP ? 0 : errno;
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

// A copy of the old list beside it, under a name that is on disk before
// the list's first byte is overwritten; none in a folder that takes no file
// or would not let it go again.
int keepold(const listfile& list, bool appending, newfile& copy)
{
    if (appending)
        return 0;
    int error = copy.make(0600);
    if (takesnofile(error))
        return 0;
    if (error == 0)
        error = copybytes(list.fd.get(), copy.fd());
    if (error == 0)
        error = copy.complete();
    return error == 0 ? syncfolder(list.where, copy.name()) : error;
}

// The names into the loaded file, from its first byte.
int overwrite(lnode* first, const listfile& list, std::size_t size, const attributes& old)
{
    bool refused = false;
    int error = lseek(list.fd.get(), 0, SEEK_SET) == 0 ? 0 : errno;
    if (error == 0)
        error = writelist(first, list.fd.get());
    if (error == 0 && ftruncate(list.fd.get(), static_cast<off_t>(size)) != 0)
        error = errno;
    if (error == 0)
        error = restoreprivileges(list.fd.get(), list, old, refused);
    if (error == 0 && refused)
        error = EPERM;
    if (error == 0 && fsync(list.fd.get()) != 0)
        error = errno;
    return error;
}

// The save into the loaded file itself, through the descriptor the
// session locked.
saveoutcome inplace(lnode* first, const listfile& list, const attributes& old, bool appending)
{
    std::size_t size = savedsize(first);
    newfile copy(list.where, list.name + ".old");
    int error = keepold(list, appending, copy);
    // Checked after the copy, so that the copy is the list as loaded, and
    // before the reservation, which is this save's own change.
    bool same = false;
    if (error == 0)
        error = unchanged(list, same);
    if (error == 0 && !same)
        return rescued(first, list, changed(list));
    if (error == 0)
        error = reserve(list.fd.get(), size);
    if (error != 0)
        return rescued(first, list, failure(list, error));

    if (error = overwrite(first, list, size, old); error != 0) {
        saveoutcome outcome = failure(list, error);
        outcome.oldcopy = copy.name().empty() ? "" : copy.shown();
        outcome.torn = copy.name().empty();
        copy.keep();
        return rescued(first, list, outcome);
    }
    std::string shown = copy.name().empty() ? "" : copy.shown();
    if (!shown.empty() && (error = copy.remove()) != 0)
        return ended(saveend::failed, "cannot remove " + shown, error);
    return {};
}

// The save of a list that was there at the load.
saveoutcome saveloaded(lnode* first, const listfile& list)
{
    if (!list.writable)
        return rescued(first, list, failure(list, list.writeerror));
    if (list.whereerror != 0)
        return rescued(first, list, failure(list, list.whereerror));
    bool same = false;
    int error = unchanged(list, same);
    if (error == 0 && !same)
        return rescued(first, list, changed(list));
    attributes old;
    bool appending = false;
    struct stat now {};
    if (error == 0)
        error = readattributes(list.fd.get(), old);
    if (error == 0)
        error = appendonly(list.where, appending);
    if (error == 0 && fstat(list.fd.get(), &now) != 0)
        error = errno;
    if (error != 0)
        return rescued(first, list, failure(list, error));
    // A new file would not be the same file to its users.
    bool rewrite = now.st_nlink > 1 || appending || pinned(old);
    if (!rewrite)
        if (std::optional<saveoutcome> renamed = byrename(first, list, old))
            return *renamed;
    return inplace(first, list, old, appending);
}

// The dangling symbolic link the load found is still there, as it was.
bool samelink(const listfile& list)
{
    struct stat now {};
    std::string text;
    return fstatat(list.here.fd.get(), list.path.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameinode(now, list.link) && now.st_uid == list.link.st_uid &&
           sametime(now.st_ctim, list.link.st_ctim) &&
           readlinktext(list.here.fd.get(), list.path, text) == 0 && text == list.linktext;
}

// The save of a list that was not there at the load: a new file, put under
// the list's name, or where the dangling link leads, only while nothing
// has taken that name.
saveoutcome savenew(lnode* first, const listfile& list)
{
    if (list.dangling && !samelink(list))
        return rescued(first, list, changed(list));
    if (list.whereerror != 0)
        return rescued(first, list, failure(list, list.whereerror));
    newfile file(list.where, list.name + ".new");
    int error = file.make(0666);
    if (error == 0)
        error = writelist(first, file.fd());
    if (error == 0)
        error = file.complete();
    if (error == 0)
        error = file.publish(list.name);
    if (error == EEXIST)
        return rescued(
            first, list,
            ended(saveend::keptbeside, list.path + " was created while this session ran"));
    if (error != 0)
        return rescued(first, list, failure(list, error));
    if (error = syncfolder(list.where, list.name); error != 0)
        return ended(saveend::failed, "cannot sync the folder of " + list.path, error);
    return {};
}

}  // namespace

saveoutcome savestorage(lnode* first, const listfile& list)
{
    return list.fd.open() ? saveloaded(first, list) : savenew(first, list);
}

std::string reason(const saveoutcome& outcome)
{
    std::string why;
    auto add = [&why](const std::string& part) { why += (why.empty() ? "" : "; ") + part; };
    if (outcome.error != 0)
        add(std::strerror(outcome.error));
    if (!outcome.oldcopy.empty())
        add("the old list is kept in " + outcome.oldcopy);
    if (outcome.torn)
        add("the file may be incomplete");
    if (outcome.rescuing && outcome.rescueerror == 0)
        add("the list is saved in " + outcome.rescue);
    else if (outcome.rescuing)
        add(std::string("the list could not be kept: ") + std::strerror(outcome.rescueerror));
    return why;
}
