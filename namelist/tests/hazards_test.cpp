// A session's names against what can go wrong around it: a list the user
// may not write, a folder reached only through its descriptor, a user
// namespace, a lease, attributes that fill the inode, another session on
// the same file, time stamps of whole seconds, links swapped by another
// user, a standard error nobody reads, and attributes only root may see.
// Whatever happens, the names end up in the list or in a rescue file that
// one line names, and nothing of another user's is overwritten.
#include "dialogues.hpp"
#include "process.hpp"
#include "sanitizer.hpp"
#include "screens.hpp"
#include "session.hpp"
#include "strace.hpp"
#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace dialogues;
using namespace screens;
using namespace std::chrono_literals;
using testsupport::nobody;

namespace {

using testsupport::TempDir;

// The rescue file holds the names, is the user's own, and only the user's.
void expectrescued(const std::string& path, const std::string& names, int user)
{
    ASSERT_TRUE(testsupport::exists(path)) << path;
    EXPECT_EQ(testsupport::read_file(path), names);
    struct stat status = statusof(path);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(status.st_uid, static_cast<uid_t>(user < 0 ? geteuid() : user));
}

void writeas(const std::string& path, const std::string& bytes, int user, mode_t mode)
{
    testsupport::write_file(path, bytes);
    own(path, user, user, mode);
}

bool root()
{
    return geteuid() == 0;
}

// A fresh mount namespace of the child's own, where what it mounts stays.
bool privatemounts()
{
    return unshare(CLONE_NEWNS) == 0 &&
           mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

void writeall(const char* path, const char* text)
{
    int fd = open(path, O_WRONLY);
    if (fd >= 0) {
        (void)!write(fd, text, std::strlen(text));
        close(fd);
    }
}

// The folder chain of a path longer than PATH_MAX, removed with it.
class DeepFolder {
public:
    explicit DeepFolder(const TempDir& top) : top_(top.path())
    {
        int at = open(top_.c_str(), O_RDONLY | O_DIRECTORY);
        for (int level = 0; level < levels && at >= 0; level++) {
            (void)mkdirat(at, part.c_str(), 0755);
            int next = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY);
            close(at);
            at = next;
        }
        if (at >= 0) {
            int fd = openat(at, "storage.dat", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            made_ = fd >= 0 && write(fd, "Anna\n", 5) == 5;
            if (fd >= 0)
                close(fd);
            close(at);
        }
    }
    ~DeepFolder()
    {
        // From the bottom up, each folder by its descriptor.
        for (int depth = levels; depth >= 0; depth--) {
            int at = open(top_.c_str(), O_RDONLY | O_DIRECTORY);
            for (int level = 0; level < depth && at >= 0; level++) {
                int next = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY);
                close(at);
                at = next;
            }
            if (at < 0)
                continue;
            if (depth == levels)
                emptyfolder(at);
            else
                (void)unlinkat(at, part.c_str(), AT_REMOVEDIR);
            close(at);
        }
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    bool made() const { return made_; }
    // The list's bytes, read through the chain.
    std::string list(const std::string& name = "storage.dat") const
    {
        std::string path = top_;
        for (int level = 0; level < levels; level++)
            path += "/" + part;
        // Too long for one open; std::filesystem does not help either.
        int at = open(top_.c_str(), O_RDONLY | O_DIRECTORY);
        for (int level = 0; level < levels && at >= 0; level++) {
            int next = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY);
            close(at);
            at = next;
        }
        std::string bytes;
        int fd = at >= 0 ? openat(at, name.c_str(), O_RDONLY) : -1;
        char buffer[256];
        for (ssize_t got; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, static_cast<std::size_t>(got));
        if (fd >= 0)
            close(fd);
        if (at >= 0)
            close(at);
        return bytes;
    }
    // Enters the bottom folder, step by step, in the child.
    std::function<void()> enter() const
    {
        return [] {
            for (int level = 0; level < levels; level++)
                if (chdir(part.c_str()) != 0)
                    _exit(126);
        };
    }

    static constexpr int levels = 24;
    static inline const std::string part = std::string(200, 'd');

private:
    static void emptyfolder(int at) { (void)unlinkat(at, "storage.dat", 0); }

    std::string top_;
    bool made_ = false;
};

}  // namespace

// The names of a session whose list cannot be written go into a rescue
// file, after a warning before the first menu, and the message names it.
TEST(Rescue, NamesThatCannotGoIntoTheListAreKeptBeside)
{
    struct Case {
        const char* what;
        void (*place)(const TempDir& dir);
        const char* warning;  // after "tobrel: storage.dat cannot be written: "
        const char* why;      // after "tobrel: cannot save storage.dat: "
        const char* names;    // what the rescue file holds
    };
    const Case cases[] = {
        {"another user's list in the user's own folder",
         [](const TempDir& dir) {
             own(dir.path(), nobody, nobody, 0755);
             writeas(dir.file("storage.dat"), "Anna\n", 0, 0644);
         },
         "Permission denied; a changed list will be kept beside it", "Permission denied",
         "Zed\nAnna\n"},
        {"the user's own list, made read-only",
         [](const TempDir& dir) {
             own(dir.path(), nobody, nobody, 0755);
             writeas(dir.file("storage.dat"), "Anna\n", nobody, 0444);
         },
         "Permission denied; a changed list will be kept beside it", "Permission denied",
         "Zed\nAnna\n"},
        {"a dangling symbolic link into a folder that does not exist",
         [](const TempDir& dir) {
             own(dir.path(), nobody, nobody, 0755);
             ASSERT_EQ(symlink("gone/names", dir.file("storage.dat").c_str()), 0);
         },
         "No such file or directory; a changed list will be kept beside it",
         "No such file or directory", "Zed\n"},
        {"a dangling symbolic link into a folder the user may not write",
         [](const TempDir& dir) {
             own(dir.path(), nobody, nobody, 0755);
             ASSERT_EQ(mkdir(dir.file("lists").c_str(), 0755), 0);
             ASSERT_EQ(symlink("lists/names", dir.file("storage.dat").c_str()), 0);
         },
         "Permission denied; a changed list will be kept beside it", "Permission denied", "Zed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.place(dir);
        testsupport::Result r = addzed({.dir = dir.path(), .user = nobody});
        std::string rescue = rescuein(r.err);
        ASSERT_NE(rescue, "") << r.err;
        EXPECT_EQ(r.err, std::string("tobrel: storage.dat cannot be written: ") + c.warning +
                             "\ntobrel: cannot save storage.dat: " + c.why +
                             "; the list is saved in " + rescue + "\n");
        EXPECT_EQ(r.status, 1);
        expectrescued(dir.file(rescue), c.names, nobody);
        // Nothing was made where the link leads.
        EXPECT_FALSE(testsupport::exists(dir.file("lists/names")));
    }
}

// A link through /proc to a file that another process holds open after it
// was removed loads that file, but its folder is gone: the warning says so
// before the first menu, and the names go into a rescue file.
TEST(Rescue, AListReachedThroughProcAfterItWasRemovedIsKeptBeside)
{
    TempDir dir;
    TempDir gone;
    testsupport::write_file(gone.file("names"), "Anna\n");
    int held = open(gone.file("names").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(unlink(gone.file("names").c_str()), 0);
    const std::string magic = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(held);
    ASSERT_EQ(symlink(magic.c_str(), dir.file("storage.dat").c_str()), 0);
    testsupport::Result r = addzed({.dir = dir.path()});
    char bytes[16] = {};
    ssize_t got = pread(held, bytes, sizeof bytes, 0);
    close(held);
    std::string rescue = rescuein(r.err);
    ASSERT_NE(rescue, "") << r.err;
    EXPECT_EQ(r.err,
              "tobrel: storage.dat cannot be written: No such file or directory; a changed list "
              "will be kept beside it\ntobrel: cannot save storage.dat: No such file or "
              "directory; the list is saved in " +
                  rescue + "\n");
    EXPECT_EQ(r.status, 1);
    expectrescued(dir.file(rescue), "Zed\nAnna\n", -1);
    EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(std::max<ssize_t>(got, 0))), "Anna\n");
    EXPECT_TRUE(S_ISLNK(statusof(dir.file("storage.dat")).st_mode));
}

// The save needs no path above the list's folder: not /proc, not the
// list's absolute path, not the right to search the folders above.
TEST(Descriptors, AListIsSavedWhereverItsPathCannotBeFollowedAgain)
{
    {
        SCOPED_TRACE("a folder deeper than PATH_MAX");
        TempDir top;
        DeepFolder deep(top);
        ASSERT_TRUE(deep.made());
        testsupport::Result r = addzed({.dir = top.path(), .setup = deep.enter()});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(deep.list(), "Zed\nAnna\n");
    }
    if (!root())
        GTEST_SKIP() << "a parent closed to the user, /proc hidden and a folder mounted over "
                        "need a test that runs as root";
    {
        SCOPED_TRACE("a parent the user may no longer search");
        TempDir top;
        own(top.path(), nobody, nobody, 0755);
        ASSERT_EQ(mkdir(top.file("list").c_str(), 0755), 0);
        own(top.file("list"), nobody, nobody, 0755);
        writeas(top.file("list/storage.dat"), "Anna\n", nobody, 0644);
        testsupport::Result r = addzed({.dir = top.file("list"), .user = nobody, .meanwhile = [&] {
                                            ASSERT_EQ(chmod(top.path().c_str(), 0), 0);
                                        }});
        ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(testsupport::read_file(top.file("list/storage.dat")), "Zed\nAnna\n");
    }
    {
        SCOPED_TRACE("the folder mounted over during the session");
        TempDir dir;
        testsupport::write_file(dir.file("storage.dat"), "Anna\n");
        bool mounted = false;
        testsupport::Result r =
            addzed({.dir = dir.path(), .meanwhile = [&] {
                        mounted = mount("none", dir.path().c_str(), "tmpfs", 0, nullptr) == 0;
                    }});
        ASSERT_TRUE(mounted) << std::strerror(errno);
        ASSERT_EQ(umount2(dir.path().c_str(), MNT_DETACH), 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(testsupport::regular_files(dir.path()), only("Zed\nAnna\n"));
    }
    if (testsupport::under_memcheck() || testsupport::address_sanitizer)
        GTEST_SKIP() << "valgrind and the address sanitizer need /proc";
    {
        SCOPED_TRACE("no /proc");
        TempDir dir;
        testsupport::write_file(dir.file("storage.dat"), "Anna\n");
        // A child that cannot hide /proc never shows its menu.
        testsupport::Result r =
            addzed({.dir = dir.path(), .setup = [] {
                        if (!privatemounts() || mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
                            _exit(125);
                    }});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(testsupport::read_file(dir.file("storage.dat")), "Zed\nAnna\n");
    }
}

// Where the new file cannot take the list's identity, the list is written
// in place; what belongs to the content comes along, and attributes that
// name one inode stay with it.
TEST(Identity, WhatTheNewFileCannotTakeKeepsTheListInPlace)
{
    if (!root())
        GTEST_SKIP() << "a user namespace, trusted attributes and capabilities need root";
    {
        SCOPED_TRACE("an owner unmapped in a user namespace");
        TempDir dir;
        writeas(dir.file("storage.dat"), "Anna\n", 65533, 0666);
        ino_t before = statusof(dir.file("storage.dat")).st_ino;
        testsupport::Result r = addzed({.dir = dir.path(), .setup = [] {
                                            if (unshare(CLONE_NEWUSER) != 0)
                                                _exit(125);
                                            writeall("/proc/self/setgroups", "deny");
                                            writeall("/proc/self/uid_map", "0 0 1");
                                            writeall("/proc/self/gid_map", "0 0 1");
                                        }});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(testsupport::regular_files(dir.path()), only("Zed\nAnna\n"));
        EXPECT_EQ(statusof(dir.file("storage.dat")).st_ino, before);
        EXPECT_EQ(statusof(dir.file("storage.dat")).st_uid, 65533u);
    }
    {
        SCOPED_TRACE("a 4000-byte attribute in a folder with a default access list");
        TempDir dir;
        // Entries for a dozen users: too many for the room inside the inode.
        std::vector<std::array<std::uint32_t, 3>> entries = {{acl::owner, 7, acl::anyone}};
        for (std::uint32_t id = 1000; id < 1012; id++)
            entries.push_back({acl::user, 5, id});
        entries.push_back({acl::group, 5, acl::anyone});
        entries.push_back({acl::mask, 5, acl::anyone});
        entries.push_back({acl::others, 5, acl::anyone});
        const std::string folderacl = acl::accesslist(entries);
        ASSERT_EQ(setxattr(dir.path().c_str(), "system.posix_acl_default", folderacl.data(),
                           folderacl.size(), 0),
                  0);
        testsupport::write_file(dir.file("storage.dat"), "Anna\n");
        ASSERT_EQ(removexattr(dir.file("storage.dat").c_str(), "system.posix_acl_access"), 0);
        const std::string big(4000, 'n');
        ASSERT_EQ(setxattr(dir.file("storage.dat").c_str(), "user.big", big.data(), big.size(), 0),
                  0);
        testsupport::Result r = addzed({.dir = dir.path()});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(testsupport::regular_files(dir.path()), only("Zed\nAnna\n"));
        char value[4096];
        EXPECT_EQ(getxattr(dir.file("storage.dat").c_str(), "user.big", value, sizeof value), 4000);
        EXPECT_LT(getxattr(dir.file("storage.dat").c_str(), "system.posix_acl_access", value,
                           sizeof value),
                  0);
    }
    // A capability set as the kernel keeps it: version 2, no flags, the
    // permitted and inheritable sets of two words each.
    const std::uint32_t capability[5] = {0x02000000, 1u << 10, 0, 0, 0};
    const std::string cap(reinterpret_cast<const char*>(capability), sizeof capability);
    struct Attribute {
        const char* what;
        const char* name;
        std::string value;
        bool sameinode;
    };
    const Attribute attributes[] = {
        {"a trusted attribute of a user's list", "trusted.note", "kept", true},
        {"a capability, which every write clears", "security.capability", cap, false},
    };
    for (const Attribute& c : attributes) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeas(dir.file("storage.dat"), "Anna\n", nobody, 0755);
        if (setxattr(dir.file("storage.dat").c_str(), c.name, c.value.data(), c.value.size(), 0) !=
            0) {
            ADD_FAILURE() << c.name << ": " << std::strerror(errno);
            continue;
        }
        ino_t before = statusof(dir.file("storage.dat")).st_ino;
        testsupport::Result r = addzed({.dir = dir.path()});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(testsupport::regular_files(dir.path()), only("Zed\nAnna\n"));
        EXPECT_EQ(statusof(dir.file("storage.dat")).st_ino == before, c.sameinode);
        char value[256];
        ssize_t size = getxattr(dir.file("storage.dat").c_str(), c.name, value, sizeof value);
        ASSERT_GE(size, 0) << c.name << " is gone";
        EXPECT_EQ(std::string(value, static_cast<std::size_t>(size)), c.value);
    }
}

// A program that holds a lease on the list, as a file server does for its
// clients, is asked to let go, and the session waits meanwhile.
TEST(Locks, ALeaseIsWaitedFor)
{
    if (!root())
        GTEST_SKIP() << "a lease on a file of the test's needs root here";
    TempDir dir;
    testsupport::write_file(dir.file("storage.dat"), "Anna\n");
    int fd = open(dir.file("storage.dat").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The kernel tells the holder with SIGIO, which would end the test.
    struct sigaction ignore {};
    struct sigaction was {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGIO, &ignore, &was), 0);
    if (fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
        close(fd);
        sigaction(SIGIO, &was, nullptr);
        GTEST_SKIP() << "no leases here: " << std::strerror(errno);
    }
    testsupport::Session s(PROGRAM_PATH, dir.path());
    EXPECT_TRUE(s.wait_for_error(waitingnote));
    EXPECT_TRUE(s.stays_quiet(200ms));
    ASSERT_EQ(fcntl(fd, F_SETLEASE, F_UNLCK), 0);
    close(fd);
    sigaction(SIGIO, &was, nullptr);
    EXPECT_TRUE(s.wait_for(screen({"Anna"})));
    s.type("a");
    s.type("Zed");
    s.type("1");
    s.type("x");
    testsupport::Result r = s.finish();
    EXPECT_EQ(r.err, waitingnote);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(testsupport::regular_files(dir.path()), only("Zed\nAnna\n"));
}

namespace {

// The list in dir opened and locked whole, as another program would.
int lockedlist(const TempDir& dir, int mode, short type)
{
    int fd = open(dir.file("storage.dat").c_str(), mode);
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &whole), 0);
    return fd;
}

}  // namespace

// Only a writer of the list makes a session wait: not a lock on the
// folder, which anyone who may read it can take, nor a reader's lock.
TEST(Locks, OnlyAnotherWriterIsWaitedFor)
{
    struct Case {
        const char* what;
        // Takes the lock on dir's list with its own descriptor.
        int (*hold)(const TempDir& dir);
        bool waits;
    };
    const Case cases[] = {
        {"a lock on the folder",
         [](const TempDir& dir) {
             int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
             EXPECT_EQ(flock(fd, LOCK_EX), 0);
             return fd;
         },
         false},
        {"a reader's lock on the list",
         [](const TempDir& dir) { return lockedlist(dir, O_RDONLY, F_RDLCK); }, false},
        {"a writer's lock on the list",
         [](const TempDir& dir) { return lockedlist(dir, O_RDWR, F_WRLCK); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        testsupport::write_file(dir.file("storage.dat"), "Anna\n");
        int held = c.hold(dir);
        testsupport::Session s(PROGRAM_PATH, dir.path());
        if (c.waits) {
            EXPECT_TRUE(s.wait_for_error(waitingnote));
            EXPECT_TRUE(s.stays_quiet(200ms));
        }
        close(held);
        EXPECT_TRUE(s.wait_for(screen({"Anna"})));
        s.type("a");
        s.type("Zed");
        s.type("1");
        s.type("x");
        testsupport::Result r = s.finish();
        EXPECT_EQ(r.err, c.waits ? waitingnote : "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(testsupport::regular_files(dir.path()), only("Zed\nAnna\n"));
    }
}

// A reader that lets its lock go between the session's attempt and its
// look at who holds the list was never a writer: the session takes the
// lock then, with no wait and no note, and holds it until it ends.
TEST(Locks, AReadersLockLetGoWhileTheSessionAsksLeavesItTheLock)
{
    const std::string strace = testsupport::strace_path();
    if (std::string reason = testsupport::strace_unusable(strace); !reason.empty())
        GTEST_SKIP() << reason;
    // Which fcntl of the process asks for the lock; the look at the holder
    // comes next.
    TempDir plain;
    TempDir logs;
    testsupport::write_file(plain.file("storage.dat"), "Anna\n");
    testsupport::Result baseline = testsupport::run(
        testsupport::traced_run(strace, logs.file("log"), {"-e", "trace=fcntl"},
                                {.program = PROGRAM_PATH, .input = "x\n", .dir = plain.path()}));
    ASSERT_EQ(baseline.status, 0) << baseline.err;
    int when = 0;
    bool found = false;
    for (const testsupport::TracedCall& call :
         testsupport::traced_calls(testsupport::read_file(logs.file("log")))) {
        when++;
        if ((found = call.line.find("F_OFD_SETLK, {l_type=F_WRLCK") != std::string::npos))
            break;
    }
    ASSERT_TRUE(found) << "the load takes no lock";

    TempDir dir;
    testsupport::write_file(dir.file("storage.dat"), "Anna\n");
    int reader = lockedlist(dir, O_RDONLY, F_RDLCK);
    testsupport::HeldSession held(strace, PROGRAM_PATH, dir.path(),
                                  "fcntl:delay_enter=3000000:when=" + std::to_string(when + 1));
    // Twice, a moment apart: held there, not passing through.
    ASSERT_TRUE(held.heldat(SYS_fcntl));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(held.heldat(SYS_fcntl));
    close(reader);
    testsupport::Session& s = held.session();
    EXPECT_TRUE(s.wait_for(screen({"Anna"}), 10s));
    // Another writer is kept out now.
    int other = open(dir.file("storage.dat").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(other, F_OFD_SETLK, &whole), -1) << "the session holds no lock";
    close(other);
    s.type("a");
    s.type("Zed");
    s.type("1");
    s.type("x");
    testsupport::Result r = s.finish(10s);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(testsupport::regular_files(dir.path()), only("Zed\nAnna\n"));
}

// Each session waits for the one before: three in a row keep all three
// edits, through hard links in two folders too.
TEST(Locks, SessionsOnOneFileTakeTurns)
{
    TempDir top;
    for (const char* folder : {"one", "two"})
        ASSERT_EQ(mkdir(top.file(folder).c_str(), 0755), 0);
    testsupport::write_file(top.file("one/storage.dat"), "Anna\n");
    ASSERT_EQ(link(top.file("one/storage.dat").c_str(), top.file("two/storage.dat").c_str()), 0);
    testsupport::Session first(PROGRAM_PATH, top.file("one"));
    ASSERT_TRUE(first.wait_for(screen({"Anna"})));
    testsupport::Session second(PROGRAM_PATH, top.file("two"));
    ASSERT_TRUE(second.wait_for_error(waitingnote));
    testsupport::Session third(PROGRAM_PATH, top.file("one"));
    ASSERT_TRUE(third.wait_for_error(waitingnote));
    first.type("a");
    first.type("Ben");
    first.type("2");
    first.type("x");
    EXPECT_EQ(first.finish().status, 0);

    // One of the two waiting has the list now; the other still waits.
    ASSERT_TRUE(second.wait_for(screen({"Anna", "Ben"})) ||
                third.wait_for(screen({"Anna", "Ben"})));
    testsupport::Session* next = &second;
    testsupport::Session* last = &third;
    if (second.output().find("'Ben'") == std::string::npos)
        std::swap(next, last);
    EXPECT_TRUE(last->stays_quiet(200ms));
    next->type("a");
    next->type("Carl");
    next->type("3");
    next->type("x");
    EXPECT_EQ(next->finish().status, 0);
    ASSERT_TRUE(last->wait_for(screen({"Anna", "Ben", "Carl"})));
    last->type("a");
    last->type("Dora");
    last->type("4");
    last->type("x");
    testsupport::Result r = last->finish();
    EXPECT_EQ(r.err, waitingnote);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(testsupport::read_file(top.file("one/storage.dat")), "Anna\nBen\nCarl\nDora\n");
    EXPECT_EQ(statusof(top.file("two/storage.dat")).st_ino,
              statusof(top.file("one/storage.dat")).st_ino);
}

// A dangling symbolic link is known by its text, owner and change time:
// one put in its place during the session, whatever its inode, takes
// nothing.
TEST(Links, ADanglingLinkReplacedDuringTheSessionTakesNothing)
{
    TempDir dir;
    TempDir elsewhere;
    ASSERT_EQ(symlink("names", dir.file("storage.dat").c_str()), 0);
    testsupport::Result r = addzed(
        {.dir = dir.path(), .meanwhile = [&] {
             ASSERT_EQ(unlink(dir.file("storage.dat").c_str()), 0);
             ASSERT_EQ(symlink(elsewhere.file("names").c_str(), dir.file("storage.dat").c_str()),
                       0);
         }});
    std::string rescue = rescuein(r.err);
    ASSERT_NE(rescue, "") << r.err;
    EXPECT_EQ(r.err, "tobrel: storage.dat changed while this session ran: the list is saved in " +
                         rescue + "\n");
    EXPECT_EQ(r.status, 1);
    expectrescued(dir.file(rescue), "Zed\n", -1);
    EXPECT_FALSE(testsupport::exists(elsewhere.file("names")));
    EXPECT_FALSE(testsupport::exists(dir.file("names")));
}

// Through a dangling link the new file is made whole in the folder the
// link leads to and linked under the name only then: a save that fails
// leaves no empty file there, and the umask cannot lock the save out of
// the file it makes.
TEST(Links, ADanglingLinkGetsAWholeFileOrNone)
{
    {
        SCOPED_TRACE("under umask 0222");
        TempDir dir;
        ASSERT_EQ(mkdir(dir.file("lists").c_str(), 0755), 0);
        ASSERT_EQ(symlink("lists/names", dir.file("storage.dat").c_str()), 0);
        // As an ordinary user, whom the bits bind.
        own(dir.path(), nobody, nobody, 0755);
        own(dir.file("lists"), nobody, nobody, 0755);
        testsupport::Result r =
            addzed({.dir = dir.path(), .user = nobody, .setup = [] { umask(0222); }});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(testsupport::read_file(dir.file("lists/names")), "Zed\n");
        EXPECT_EQ(statusof(dir.file("lists/names")).st_mode & 07777, 0444u);
        EXPECT_EQ(testsupport::regular_files(dir.file("lists")).size(), 1u);
    }
    if (testsupport::under_memcheck())
        GTEST_SKIP() << "the file-size limit would also cut valgrind's own report";
    {
        SCOPED_TRACE("a write that fails");
        TempDir dir;
        ASSERT_EQ(mkdir(dir.file("lists").c_str(), 0755), 0);
        ASSERT_EQ(symlink("lists/names", dir.file("storage.dat").c_str()), 0);
        testsupport::Result r = addzed({.dir = dir.path(), .setup = [] {
                                            rlimit limit{.rlim_cur = 2, .rlim_max = 2};
                                            setrlimit(RLIMIT_FSIZE, &limit);
                                        }});
        EXPECT_EQ(r.err,
                  "tobrel: cannot save storage.dat: File too large; the list could not be "
                  "kept: File too large\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(testsupport::regular_files(dir.file("lists")).empty());
    }
}

// Ending the session by SIGTERM or a hang-up needs neither a standard
// error that someone reads nor a /dev/null.
TEST(Signals, TheEndOfASessionNeedsNoReaderAndNoDevNull)
{
    {
        SCOPED_TRACE("standard error on a full pipe nobody reads");
        TempDir dir;
        testsupport::write_file(dir.file("storage.dat"), "Anna\n");
        testsupport::Session s(PROGRAM_PATH, dir.path(), -1, [] {
            int ends[2];
            if (pipe(ends) != 0)
                _exit(125);
            (void)fcntl(ends[1], F_SETFL, O_NONBLOCK);
            char block[4096] = {};
            while (write(ends[1], block, sizeof block) > 0)
                continue;
            (void)fcntl(ends[1], F_SETFL, 0);
            dup2(ends[1], 2);
            // The read end stays open in the program, and nobody reads it.
        });
        ASSERT_TRUE(s.wait_for(screen({"Anna"})));
        s.type("a");
        s.type("Zed");
        s.type("1");
        ASSERT_TRUE(s.wait_for(screen({"Zed", "Anna"})));
        // A change by another, so that the save has a message to give.
        testsupport::write_file(dir.file("storage.dat"), "Bert\n");
        s.signal(SIGTERM);
        if (!s.ends_within(testsupport::scaled(3s))) {
            ADD_FAILURE() << "the session hangs on its message";
            s.signal(SIGKILL);
        }
        testsupport::Result r = s.finish();
        // The message is lost, not the names, and the status says so.
        EXPECT_EQ(r.status, 1);
        std::map<std::string, std::string> files = testsupport::regular_files(dir.path());
        EXPECT_EQ(files["storage.dat"], "Bert\n");
        files.erase("storage.dat");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(besidename(files.begin()->first));
        EXPECT_EQ(files.begin()->second, "Zed\nAnna\n");
    }
    if (!root() || testsupport::under_memcheck())
        GTEST_SKIP() << "hiding /dev/null needs root, and valgrind needs it";
    for (int number : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number == SIGTERM ? "no /dev/null, SIGTERM" : "no /dev/null, a hang-up");
        TempDir dir;
        testsupport::Session s(PROGRAM_PATH, dir.path(), -1, [] {
            if (!privatemounts() || mount("none", "/dev", "tmpfs", 0, nullptr) != 0)
                _exit(125);
        });
        ASSERT_TRUE(s.wait_for(screen({})));
        s.type("a");
        s.type("Anna");
        ASSERT_TRUE(s.wait_for(screen({"Anna"})));
        s.signal(number);
        if (!s.ends_within(testsupport::scaled(3s))) {
            ADD_FAILURE() << "the signal did not end it";
            s.signal(SIGKILL);
        }
        testsupport::Result r = s.finish();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(testsupport::regular_files(dir.path()), only("Anna\n"));
    }
}

namespace {

// Shuts an ext4 file system down, as its ioctl EXT4_IOC_SHUTDOWN does.
constexpr unsigned long shutdown = _IOR('X', 125, std::uint32_t);

// A small ext4 file system whose inodes keep whole seconds only, on a loop
// device that goes with its mount, mounted on a folder of the test's and
// taken away again.
class CoarseFileSystem {
public:
    CoarseFileSystem()
    {
        const std::string image = images_.file("image");
        const char* mkfs =
            access("/usr/sbin/mkfs.ext4", X_OK) == 0 ? "/usr/sbin/mkfs.ext4" : "/sbin/mkfs.ext4";
        testsupport::write_file(image, "");
        if (truncate(image.c_str(), 8 << 20) == 0 &&
            testsupport::run(
                {.program = mkfs, .args = {"-q", "-I", "128", image}, .memcheck = false})
                    .status == 0)
            mounted_ = attach();
    }
    ~CoarseFileSystem()
    {
        if (mounted_)
            (void)umount2(folder_.path().c_str(), MNT_DETACH);
    }
    CoarseFileSystem(const CoarseFileSystem&) = delete;
    CoarseFileSystem& operator=(const CoarseFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const TempDir& folder() const { return folder_; }

    // Takes the file system away and mounts it again, as after a restart.
    bool remount()
    {
        mounted_ = umount2(folder_.path().c_str(), 0) == 0 && attach();
        return mounted_;
    }

private:
    // The image on a free loop device, which goes again with the mount.
    bool attach()
    {
        int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        int number = control >= 0 ? ioctl(control, LOOP_CTL_GET_FREE) : -1;
        if (control >= 0)
            close(control);
        const std::string device = "/dev/loop" + std::to_string(number);
        int loop = number >= 0 ? open(device.c_str(), O_RDWR | O_CLOEXEC) : -1;
        int file = open(images_.file("image").c_str(), O_RDWR | O_CLOEXEC);
        loop_info64 info{};
        info.lo_flags = LO_FLAGS_AUTOCLEAR;
        bool attached = loop >= 0 && file >= 0 && ioctl(loop, LOOP_SET_FD, file) == 0;
        bool done = attached && ioctl(loop, LOOP_SET_STATUS64, &info) == 0 &&
                    mount(device.c_str(), folder_.path().c_str(), "ext4", 0, nullptr) == 0;
        if (attached && !done)
            (void)ioctl(loop, LOOP_CLR_FD, 0);
        for (int fd : {loop, file})
            if (fd >= 0)
                close(fd);
        return done;
    }

    TempDir images_;
    TempDir folder_;
    bool mounted_ = false;
};

}  // namespace

// On a file system whose time stamps are whole seconds, a change of the
// same size within the load's second shows only in the bytes.
TEST(Changed, AChangeWithinTheSecondOfTheLoadIsSeen)
{
    if (!root())
        GTEST_SKIP() << "a loop mount needs root";
    CoarseFileSystem coarse;
    if (!coarse.mounted())
        GTEST_SKIP() << "no ext4 file system of 128-byte inodes can be mounted here";
    const TempDir& dir = coarse.folder();
    // Tried until one run keeps the load and the change within one second.
    for (int attempt = 0; attempt < 5; attempt++) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        testsupport::write_file(dir.file("storage.dat"), "Anna\n");
        struct stat loaded = statusof(dir.file("storage.dat"));
        ASSERT_EQ(loaded.st_mtim.tv_nsec, 0) << "the time stamps are not whole seconds";
        testsupport::Result r =
            addzed({.dir = dir.path(), .meanwhile = [&] {
                        testsupport::write_file(dir.file("storage.dat"), "Bert\n");
                    }});
        struct stat changed = statusof(dir.file("storage.dat"));
        std::map<std::string, std::string> files = testsupport::regular_files(dir.path());
        for (const auto& [name, bytes] : files)
            if (name != "storage.dat")
                (void)unlink(dir.file(name).c_str());
        if (changed.st_mtim.tv_sec != loaded.st_mtim.tv_sec ||
            changed.st_ctim.tv_sec != loaded.st_ctim.tv_sec)
            continue;
        std::string kept = keptin(r.err);
        ASSERT_NE(kept, "") << r.err;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(files["storage.dat"], "Bert\n");
        EXPECT_EQ(files[kept], "Zed\nAnna\n");
        return;
    }
    GTEST_SKIP() << "no run kept the load and the change within one second";
}

// A power cut just before the list is written in place: the copy of the
// old list kept beside it is already on disk under its name, so that a cut
// during the write that follows would leave the old list in it.
TEST(Durability, TheCopyOfTheOldListOutlivesAPowerCutBeforeTheWrite)
{
    if (!root())
        GTEST_SKIP() << "a loop mount needs root";
    const std::string strace = testsupport::strace_path();
    if (std::string reason = testsupport::strace_unusable(strace); !reason.empty())
        GTEST_SKIP() << reason;
    CoarseFileSystem disk;
    if (!disk.mounted())
        GTEST_SKIP() << "no ext4 file system can be mounted here";
    const TempDir& dir = disk.folder();
    const std::string old = "Anna\nBen\n";
    testsupport::write_file(dir.file("storage.dat"), old);
    // A second link makes the save write in place.
    ASSERT_EQ(link(dir.file("storage.dat").c_str(), dir.file("copy.dat").c_str()), 0);
    sync();
    {
        // Held where the space for the new list is reserved, the step
        // before its first byte.
        testsupport::HeldSession held(strace, PROGRAM_PATH, dir.path(),
                                      "fallocate:delay_enter=3000000:when=1");
        for (const char* line : {"a", "Zed", "1", "x"})
            held.session().type(line);
        ASSERT_TRUE(held.heldat(SYS_fallocate));
        // What the kernel has not yet written goes, as at a power cut.
        int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        std::uint32_t nologflush = 2;
        ASSERT_EQ(ioctl(fd, shutdown, &nologflush), 0) << std::strerror(errno);
        close(fd);
        ASSERT_EQ(kill(held.pid(), SIGKILL), 0);
        held.session().finish();
    }
    ASSERT_TRUE(disk.remount());
    std::map<std::string, std::string> files = testsupport::regular_files(dir.path());
    files.erase("storage.dat");
    files.erase("copy.dat");
    ASSERT_EQ(files.size(), 1u) << "no copy of the old list on disk";
    EXPECT_EQ(files.begin()->second, old);
}

// A list that may be read but not opened for writing, for a reason that is
// no lack of permission, is viewed with the warning, and nothing written.
TEST(Viewing, AListThatCannotBeOpenedForWritingIsViewed)
{
    {
        SCOPED_TRACE("a program running from the list's file");
        TempDir dir;
        const std::string list = dir.file("storage.dat");
        testsupport::write_file(list, testsupport::read_file("/bin/sleep"));
        ASSERT_EQ(chmod(list.c_str(), 0755), 0);
        pid_t running = fork();
        if (running == 0) {
            execl(list.c_str(), "sleep", "5", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(running, 0);
        usleep(200000);  // until the exec has taken the file
        testsupport::Result r =
            testsupport::run({.program = PROGRAM_PATH, .input = "x\n", .dir = dir.path()});
        kill(running, SIGKILL);
        waitpid(running, nullptr, 0);
        EXPECT_EQ(r.err,
                  "tobrel: storage.dat cannot be written: Text file busy; a changed list "
                  "will be kept beside it\n");
        EXPECT_EQ(r.status, 0);
    }
    if (!root())
        GTEST_SKIP() << "a read-only mount needs root";
    {
        SCOPED_TRACE("a list on a read-only mount");
        TempDir dir;
        testsupport::write_file(dir.file("storage.dat"), "Anna\n");
        const std::string& folder = dir.path();
        testsupport::Result r = testsupport::run(
            {.program = PROGRAM_PATH, .input = "x\n", .dir = folder, .child_setup = [folder] {
                 if (!privatemounts() ||
                     mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                     mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                           nullptr) != 0 ||
                     chdir(folder.c_str()) != 0)
                     _exit(125);
             }});
        EXPECT_EQ(r.err,
                  "tobrel: storage.dat cannot be written: Read-only file system; changes "
                  "cannot be saved\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, screen({"Anna"}));
    }
}
