// What tobrel may load: only a missing list starts empty, and only a
// regular file is a list. Anything else ends the program before the menu,
// with nothing written and nothing waited for.
#include "dialogues.hpp"
#include "process.hpp"
#include "screens.hpp"
#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using dialogues::only;
using dialogues::own;
using dialogues::statusof;
using namespace std::chrono_literals;

namespace {

// Start of the one line that goes to stderr on a refusal. The tests append a reason and a newline
// and compare the whole of it, so a change of wording in the program shows up here.
const std::string refused = "tobrel: cannot load storage.dat: ";

// Descriptors the test holds open while tobrel runs, closed after.
struct Held {
    // May hold -1 where open or socket failed; close then just returns an error, which the
    // destructor ignores.
    std::vector<int> fds;
    Held() = default;
    // A copy would close the same descriptor numbers a second time, by when they might belong to
    // something else.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        for (int fd : fds)
            close(fd);
    }
};

// Takes the result of a call that returns 0 on success and throws on anything else. The placing
// functions return bool, so they cannot use ASSERT_EQ, which needs a void function. Throwing fails
// the whole test, while returning false skips just one case.
void mustwork(int result, const char* what)
{
    if (result != 0)
        throw std::runtime_error(what);
}

struct Odd {
    const char* what;
    // Puts the odd storage.dat in place; false where this machine cannot.
    std::function<bool(const testsupport::TempDir&, Held&)> place;
    // What must follow the prefix in refused, without the newline.
    std::string reason;
};

const Odd odd[] = {
    {"a FIFO without a writer",
     [](const testsupport::TempDir& dir, Held&) {
         // A plain open for reading would block here until some writer came.
         mustwork(mkfifo(dir.file("storage.dat").c_str(), 0644), "mkfifo");
         return true;
     },
     "not a regular file"},
    {"a FIFO with a writer that never writes",
     [](const testsupport::TempDir& dir, Held& held) {
         // With a writer present, opening succeeds but a read finds neither data nor an end of
         // file, so it would block instead. The descriptor must therefore stay open in held while
         // tobrel runs.
         mustwork(mkfifo(dir.file("storage.dat").c_str(), 0644), "mkfifo");
         // Read and write, so that opening does not wait for a reader.
         held.fds.push_back(open(dir.file("storage.dat").c_str(), O_RDWR | O_CLOEXEC));
         return held.fds.back() >= 0;
     },
     "not a regular file"},
    {"a socket",
     [](const testsupport::TempDir& dir, Held& held) {
         int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         // Stored before the checks below, so that the early return closes it too.
         held.fds.push_back(fd);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::string path = dir.file("storage.dat");
         // The path needs room for its closing NUL, which the zeroed address supplies: where
         // sun_path has 108 bytes, a path of 107 fits and one of 108 skips the case.
         if (fd < 0 || path.size() >= sizeof address.sun_path)
             return false;
         path.copy(address.sun_path, path.size());
         mustwork(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), "bind");
         return true;
     },
     "not a regular file"},
    {"a link to a device",
     [](const testsupport::TempDir& dir, Held&) {
         // A null device of the test's own, so that a save over it could
         // not harm the machine's.
         if (mknod(dir.file("device").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
             return false;
         // The target is relative, so it is looked up in the link's own folder.
         mustwork(symlink("device", dir.file("storage.dat").c_str()), "symlink");
         return true;
     },
     "not a regular file"},
    // Read-only files of the kernel's, so that a save into them could do
    // no harm; a file of proc or sysfs is a regular file to stat.
    {"a link to a file of proc",
     [](const testsupport::TempDir& dir, Held&) {
         if (access("/proc/version", R_OK) != 0)
             return false;
         mustwork(symlink("/proc/version", dir.file("storage.dat").c_str()), "symlink");
         return true;
     },
     "a file of the kernel's, not a list"},
    {"a link to a file of sysfs",
     [](const testsupport::TempDir& dir, Held&) {
         if (access("/sys/kernel/uevent_seqnum", R_OK) != 0)
             return false;
         mustwork(symlink("/sys/kernel/uevent_seqnum", dir.file("storage.dat").c_str()), "symlink");
         return true;
     },
     "a file of the kernel's, not a list"},
    {"a link to itself",
     [](const testsupport::TempDir& dir, Held&) {
         // Following this link never reaches a file, so the expected reason is the system's text
         // for ELOOP.
         mustwork(symlink("storage.dat", dir.file("storage.dat").c_str()), "symlink");
         return true;
     },
     "Too many levels of symbolic links"},
};

// Uses lstat, so a link put in the device's place does not count as the device.
bool ischaracterdevice(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

}  // namespace

TEST(Loading, WhatIsNoRegularFileIsRefusedWithoutWaiting)
{
    for (const Odd& c : odd) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        Held held;
        if (!c.place(dir, held)) {
            std::printf("skipped %s: this machine cannot make one\n", c.what);
            continue;
        }
        testsupport::Result r = testsupport::run(
            {.program = PROGRAM_PATH, .input = "a\nAnna\nx\n", .dir = dir.path(), .timeout = 5s});
        EXPECT_FALSE(r.timed_out) << "tobrel waited on it";
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, refused + c.reason + "\n");
        EXPECT_EQ(r.status, 1);
        // A link to a file of the kernel's counts as the file; it stays.
        std::map<std::string, std::string> made = r.files;
        struct stat link {};
        if (lstat(dir.file("storage.dat").c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            made.erase("storage.dat");
        EXPECT_TRUE(made.empty()) << "a regular file was made";
        if (testsupport::exists(dir.file("device"))) {
            EXPECT_TRUE(ischaracterdevice(dir.file("device"))) << "the device was replaced";
        }
    }
}

TEST(Loading, AListItsOwnerMayNotReadIsRefused)
{
    testsupport::TempDir dir;
    // The folder goes to the same user as the run, so the refusal can come only from the mode of
    // the list.
    ASSERT_EQ(chown(dir.path().c_str(), testsupport::nobody, testsupport::nobody), 0);
    const std::string path = dir.file("storage.dat");
    testsupport::write_file(path, "Anna\nBen\n");
    // Mode 0200 lets the owner write but not read.
    own(path, testsupport::nobody, testsupport::nobody, 0200);

    testsupport::Result r = testsupport::run(
        {.program = PROGRAM_PATH, .input = "x\n", .dir = dir.path(), .user = testsupport::nobody});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, refused + "Permission denied\n");
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(testsupport::read_file(path), "Anna\nBen\n");
}

TEST(Loading, NoDescriptorLeftForTheListIsRefused)
{
    if (testsupport::under_memcheck())
        GTEST_SKIP() << "valgrind keeps descriptors of its own";
    // Standard input, output and error, and the folder's lock: nothing
    // is left for storage.dat.
    testsupport::Result r = testsupport::run({.program = PROGRAM_PATH,
                                              .input = "x\n",
                                              .files = {{"storage.dat", "Anna\n"}},
                                              .child_setup = [] {
                                                  // The limit is one above the highest number allowed:
                                                  // 0 to 3 can be used, and an open that needs 4 fails
                                                  // with EMFILE.
                                                  rlimit limit{.rlim_cur = 4, .rlim_max = 4};
                                                  setrlimit(RLIMIT_NOFILE, &limit);
                                              }});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, refused + "Too many open files\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.files, only("Anna\n"));
}

TEST(Loading, ALinkToNoFileStartsEmptyAndTheSaveMakesTheFileItNames)
{
    testsupport::TempDir dir;
    ASSERT_EQ(symlink("lists/names.txt", dir.file("storage.dat").c_str()), 0);
    // Only the last part of the link's target is missing; without this folder the save could not
    // create names.txt.
    ASSERT_EQ(mkdir(dir.file("lists").c_str(), 0755), 0);
    testsupport::Result r =
        testsupport::run({.program = PROGRAM_PATH, .input = "a\nAnna\nx\n", .dir = dir.path()});
    EXPECT_EQ(r.out, screens::screen({}) + screens::name + "Added Anna to list" +
                         screens::screen({"Anna"}));
    EXPECT_EQ(r.status, 0) << r.err;
    // A save that renamed a new file over storage.dat would leave a regular file here and
    // lists/names.txt unmade.
    EXPECT_TRUE(S_ISLNK(statusof(dir.file("storage.dat")).st_mode)) << "the link was replaced";
    EXPECT_EQ(testsupport::read_file(dir.file("lists/names.txt")), "Anna\n");
}
