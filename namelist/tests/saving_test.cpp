// What a save keeps: a session that changes nothing writes nothing, and the
// saved file stays the user's file, with its owner, group, permissions,
// links and name, also where the folder takes no new file. The permission
// cases run tobrel as an ordinary user, since the tests may run as root.
#include "dialogues.hpp"
#include "process.hpp"
#include "strace.hpp"
#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using namespace dialogues;
using namespace dialogues::acl;
using testsupport::nobody;

// Loaded with the CR LF and the bytes the loader cuts, which a rewrite
// would drop.
const std::string stored = std::string("Anna\r\nBen\0x\r\nCarl\rtail\n", 23);
const std::string edited = "Zed\nAnna\nBen\nCarl\n";
// Said before the first menu of a list that may be written, where no
// folder takes a file: a failed save would lose the names.
const char* const norescue =
    "tobrel: storage.dat has no folder for a rescue file: Permission denied; a changed list is "
    "lost if its save fails\n";

// Read and write for owner and group, and reading for nobody.
const std::string readablebynobody = accesslist({{owner, 6, anyone},
                                                 {user, 4, static_cast<std::uint32_t>(nobody)},
                                                 {group, 6, anyone},
                                                 {mask, 6, anyone},
                                                 {others, 0, anyone}});

std::optional<std::string> attribute(const std::string& path, const char* name)
{
    char value[4096];
    ssize_t size = lgetxattr(path.c_str(), name, value, sizeof value);
    if (size < 0)
        return std::nullopt;
    return std::string(value, static_cast<std::size_t>(size));
}

// Sets or clears one of a file's or a folder's flags, as chattr does.
bool setflag(const std::string& path, int flag, bool on)
{
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | flag : flags & ~flag;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        close(fd);
    return done;
}

void setattribute(const std::string& path, const char* name, const std::string& value)
{
    ASSERT_EQ(setxattr(path.c_str(), name, value.data(), value.size(), 0), 0)
        << name << ": " << std::strerror(errno);
}

}  // namespace

TEST(Unchanged, ASessionThatChangesNothingLeavesTheFileAsItWas)
{
    struct Case {
        const char* what;
        std::string input;
        std::string list = stored;
    };
    const Case cases[] = {
        {"X at once", "x\n"},
        {"the end of input at once", ""},
        {"a sort that moves nothing", "s\nS\nx\n"},
        {"a sort of equal names, which moves nothing", "s\nx\n", "Anna\r\nAnna\r\n"},
        {"an add cancelled at its position", "a\nZed\nfirst\nx\n"},
        {"an add ended at its name", "a\n"},
        {"a removal past the end", "r\n9\nx\n"},
        {"a removal cancelled", "r\nlast\nx\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const std::string path = dir.file("storage.dat");
        testsupport::write_file(path, c.list);
        // Time stamps of long ago, so that any write would show.
        const timespec long_ago[2] = {{.tv_sec = 1000000000, .tv_nsec = 0},
                                      {.tv_sec = 1000000000, .tv_nsec = 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), long_ago, 0), 0);
        struct stat before = statusof(path);

        testsupport::Result r =
            testsupport::run({.program = PROGRAM_PATH, .input = c.input, .dir = dir.path()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.files, (std::map<std::string, std::string>{{"storage.dat", c.list}}));
        struct stat after = statusof(path);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
        EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    }
}

// Where a new file would not be the user's file, the list is written into
// the old one: the same file, with the same links, owner and bits.
TEST(Identity, TheSavedFileIsTheUsersFileAsItWas)
{
    struct Case {
        const char* what;
        // Makes storage.dat from stored (and anything beside it) in dir.
        void (*place)(const testsupport::TempDir& dir);
        int user;  // the user tobrel runs as, or -1 for the test's own
        bool sameinode;
        const char* warned = "";  // before the first menu
    };
    const Case cases[] = {
        {"root saves another user's list",
         [](const testsupport::TempDir& dir) {
             own(dir.file("storage.dat"), nobody, nobody, 06640);
         },
         -1, false},
        {"a list with a second hard link",
         [](const testsupport::TempDir& dir) {
             ASSERT_EQ(link(dir.file("storage.dat").c_str(), dir.file("copy.dat").c_str()), 0);
         },
         -1, true},
        {"a writable list in a folder the user may not write",
         [](const testsupport::TempDir& dir) {
             own(dir.path(), 0, 0, 0755);
             own(dir.file("storage.dat"), nobody, nobody, 0644);
         },
         nobody, true, norescue},
        // Group execution makes the kernel clear setgid at the write.
        {"a setgid list written in place by a member of its group",
         [](const testsupport::TempDir& dir) {
             own(dir.path(), nobody, nobody, 0755);
             own(dir.file("storage.dat"), nobody, nobody, 02770);
             ASSERT_EQ(link(dir.file("storage.dat").c_str(), dir.file("copy.dat").c_str()), 0);
         },
         nobody, true},
        {"a list whose group the user cannot give a new file",
         [](const testsupport::TempDir& dir) {
             own(dir.path(), nobody, nobody, 0755);
             own(dir.file("storage.dat"), nobody, 0, 0664);
         },
         nobody, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const std::string path = dir.file("storage.dat");
        testsupport::write_file(path, stored);
        c.place(dir);
        struct stat before = statusof(path);

        testsupport::Result r = testsupport::run(
            {.program = PROGRAM_PATH, .input = zedfirst, .dir = dir.path(), .user = c.user});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.warned);
        EXPECT_EQ(testsupport::read_file(path), edited);
        struct stat after = statusof(path);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        if (c.sameinode) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
        }
        for (const auto& [name, bytes] : testsupport::regular_files(dir.path()))
            EXPECT_EQ(bytes, edited) << name << " is not the saved list";
    }
}

TEST(Identity, AListIsSavedThroughItsLink)
{
    testsupport::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("lists").c_str(), 0755), 0);
    testsupport::write_file(dir.file("lists/names.txt"), stored);
    ASSERT_EQ(symlink("lists/names.txt", dir.file("storage.dat").c_str()), 0);

    testsupport::Result r =
        testsupport::run({.program = PROGRAM_PATH, .input = zedfirst, .dir = dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(S_ISLNK(statusof(dir.file("storage.dat")).st_mode)) << "the link was replaced";
    EXPECT_EQ(testsupport::regular_files(dir.file("lists")),
              (std::map<std::string, std::string>{{"names.txt", edited}}));
}

// A file bind-mounted over storage.dat cannot be renamed over; the list is
// written into it. The mount lives in a namespace of tobrel's own.
TEST(Identity, ABindMountedListIsWrittenInPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("storage.dat"), "");
    testsupport::TempDir elsewhere;
    const std::string source = elsewhere.file("names.txt");
    testsupport::write_file(source, stored);
    const std::string target = dir.file("storage.dat");

    testsupport::Result r = testsupport::run(
        {.program = PROGRAM_PATH,
         .input = zedfirst,
         .dir = dir.path(),
         .child_setup = [source, target] {
             if (unshare(CLONE_NEWNS) != 0 ||
                 mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
                 _exit(125);
         }});
    if (r.status == 125)
        GTEST_SKIP() << "this machine lets no test mount";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(testsupport::read_file(source), edited);
    // The new file the rename could not use is gone again.
    EXPECT_EQ(r.files, only(""));
}

// A limit one byte short of the new list stops the save before its first
// byte; a limit of exactly the new list lets it through.
TEST(Identity, AFileSizeLimitStopsAnInPlaceSaveBeforeItsFirstByte)
{
    if (testsupport::under_memcheck())
        GTEST_SKIP() << "the file-size limit would also cut valgrind's own report";
    std::string names;
    for (int i = 0; i < 2000; i++)
        names += "name" + std::to_string(i) + "\n";
    const std::string saved = "Zed\n" + names;
    for (rlim_t spare : {rlim_t{0}, rlim_t{1}}) {
        SCOPED_TRACE(spare == 0 ? "one byte short" : "exactly the new list");
        testsupport::TempDir dir;
        const std::string path = dir.file("storage.dat");
        testsupport::write_file(path, names);
        // A second link makes the save write in place.
        ASSERT_EQ(link(path.c_str(), dir.file("copy.dat").c_str()), 0);
        const rlim_t bytes = saved.size() - 1 + spare;

        testsupport::Result r =
            testsupport::run({.program = PROGRAM_PATH,
                              .input = zedfirst,
                              .dir = dir.path(),
                              .stdout_path = "/dev/null",
                              .child_setup = [bytes] {
                                  rlimit limit{.rlim_cur = bytes, .rlim_max = bytes};
                                  setrlimit(RLIMIT_FSIZE, &limit);
                              }});
        const std::string& kept = spare == 0 ? names : saved;
        // The rescue file would be as large as the new list.
        EXPECT_EQ(r.err, spare == 0 ? "tobrel: cannot save storage.dat: File too large; the list "
                                      "could not be kept: File too large\n"
                                    : "");
        EXPECT_EQ(r.status, spare == 0 ? 1 : 0);
        EXPECT_EQ(r.files,
                  (std::map<std::string, std::string>{{"copy.dat", kept}, {"storage.dat", kept}}));
    }
}

// What the user may not write is viewed with a warning before the first
// menu, and an edit goes into a rescue file where the folder takes one.
TEST(Permissions, WhatTheUserMayNotWriteIsViewedButNotSaved)
{
    struct Case {
        const char* what;
        int folderowner;
        int fileowner;
        std::string input;
        int status;
        std::string err;  // "XXXXXX" stands for the rescue file's letters
    };
    const std::string warned = "tobrel: storage.dat cannot be written: Permission denied; ";
    const std::string cannot = "tobrel: cannot save storage.dat: Permission denied; ";
    const Case cases[] = {
        // The list may be written in place, but a save that fails has no
        // folder for the names.
        {"viewed in a folder the user may not write", 0, nobody, "x\n", 0, norescue},
        {"viewed when neither may be written", 0, 0, "s\nx\n", 0,
         warned + "changes cannot be saved\n"},
        {"edited when neither may be written", 0, 0, zedfirst, 1,
         warned + "changes cannot be saved\n" + cannot +
             "the list could not be kept: Permission denied\n"},
        {"edited when only the folder may be written", nobody, 0, zedfirst, 1,
         warned + "a changed list will be kept beside it\n" + cannot +
             "the list is saved in storage.dat.rescue.XXXXXX\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const std::string path = dir.file("storage.dat");
        testsupport::write_file(path, "Anna\r\nBen\r\n");
        own(dir.path(), c.folderowner, c.folderowner, 0755);
        own(path, c.fileowner, c.fileowner, 0644);

        testsupport::Result r = testsupport::run(
            {.program = PROGRAM_PATH, .input = c.input, .dir = dir.path(), .user = nobody});
        EXPECT_EQ(r.status, c.status);
        std::map<std::string, std::string> left = r.files;
        EXPECT_EQ(left["storage.dat"], "Anna\r\nBen\r\n");
        EXPECT_EQ(statusof(path).st_uid, static_cast<uid_t>(c.fileowner));
        left.erase("storage.dat");
        std::string err = c.err;
        if (std::size_t at = err.find("XXXXXX"); at != std::string::npos) {
            ASSERT_EQ(left.size(), 1u);
            const std::string& rescue = left.begin()->first;
            EXPECT_TRUE(besidename(rescue)) << rescue;
            EXPECT_EQ(left.begin()->second, "Zed\nAnna\nBen\n");
            struct stat kept = statusof(dir.file(rescue));
            EXPECT_EQ(kept.st_uid, static_cast<uid_t>(nobody));
            EXPECT_EQ(kept.st_mode & 07777, 0600u);
            err.replace(at - std::string("storage.dat.rescue.").size(), rescue.size(), rescue);
        } else {
            EXPECT_TRUE(left.empty());
        }
        EXPECT_EQ(r.err, err);
    }
}

// The new file has what the old one had, and nothing it lacked; a list that
// was not there is made as any new file in its folder.
TEST(Identity, AttributesAndBitsAreTheOldFilesWhereverTheOwnerIsKept)
{
    struct Case {
        const char* what;
        void (*place)(const testsupport::TempDir& dir);  // storage.dat holds stored, or none
        int user;
        mode_t mode;                      // the list's bits after the save
        std::optional<std::string> acl;   // its access list after
        std::optional<std::string> note;  // its user.note after
    };
    const Case cases[] = {
        {"an attribute of the user's",
         [](const testsupport::TempDir& dir) {
             testsupport::write_file(dir.file("storage.dat"), stored);
             setattribute(dir.file("storage.dat"), "user.note", "kept");
             ASSERT_EQ(chmod(dir.file("storage.dat").c_str(), 0640), 0);
         },
         -1, 0640, std::nullopt, "kept"},
        {"an access list of the list's own",
         [](const testsupport::TempDir& dir) {
             testsupport::write_file(dir.file("storage.dat"), stored);
             setattribute(dir.file("storage.dat"), "system.posix_acl_access", readablebynobody);
         },
         -1, 0660, readablebynobody, std::nullopt},
        {"a folder's default list the old file did not have",
         [](const testsupport::TempDir& dir) {
             testsupport::write_file(dir.file("storage.dat"), stored);
             ASSERT_EQ(chmod(dir.file("storage.dat").c_str(), 0640), 0);
             setattribute(dir.path(), "system.posix_acl_default", readablebynobody);
         },
         -1, 0640, std::nullopt, std::nullopt},
        {"setuid and setgid of the user's own list",
         [](const testsupport::TempDir& dir) {
             own(dir.path(), nobody, nobody, 0755);
             testsupport::write_file(dir.file("storage.dat"), stored);
             own(dir.file("storage.dat"), nobody, nobody, 06640);
         },
         nobody, 06640, std::nullopt, std::nullopt},
        {"a new list in a folder with a default list, under umask 077",
         [](const testsupport::TempDir& dir) {
             setattribute(
                 dir.path(), "system.posix_acl_default",
                 accesslist({{owner, 6, anyone}, {group, 6, anyone}, {others, 0, anyone}}));
         },
         -1, 0660, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        c.place(dir);
        const std::string path = dir.file("storage.dat");
        bool existed = testsupport::exists(path);
        testsupport::Result r = testsupport::run({.program = PROGRAM_PATH,
                                                  .input = existed ? zedfirst : "a\nZed\nx\n",
                                                  .dir = dir.path(),
                                                  .child_setup = [] { (void)umask(077); },
                                                  .user = c.user});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(testsupport::read_file(path), existed ? edited : "Zed\n");
        EXPECT_EQ(statusof(path).st_mode & 07777, c.mode);
        EXPECT_EQ(attribute(path, "system.posix_acl_access"), c.acl);
        EXPECT_EQ(attribute(path, "user.note"), c.note);
    }
}

TEST(Unchanged, AMissingListIsNotMadeByASessionThatChangesNothing)
{
    for (int user : {-1, static_cast<int>(nobody)}) {
        SCOPED_TRACE(user < 0 ? "in the user's folder" : "in a folder the user may not write");
        testsupport::TempDir dir;
        own(dir.path(), 0, 0, 0755);
        testsupport::Result r = testsupport::run(
            {.program = PROGRAM_PATH, .input = "s\nr\nx\n", .dir = dir.path(), .user = user});
        EXPECT_EQ(r.err, user < 0 ? ""
                                  : "tobrel: storage.dat cannot be written: Permission denied; "
                                    "changes cannot be saved\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.files.empty());
    }
}

TEST(InPlace, EmptyingAListWithASecondLinkEmptiesBoth)
{
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("storage.dat"), "Anna\n");
    ASSERT_EQ(link(dir.file("storage.dat").c_str(), dir.file("copy.dat").c_str()), 0);
    testsupport::Result r =
        testsupport::run({.program = PROGRAM_PATH, .input = "r\n1\nx\n", .dir = dir.path()});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.files, (std::map<std::string, std::string>{{"copy.dat", ""}, {"storage.dat", ""}}));
}

// A folder whose files can be added but never renamed or removed takes the
// list in place, and nothing else.
TEST(InPlace, AnAppendOnlyFolderGetsNoStrayFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "chattr +a needs root";
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("storage.dat"), stored);
    if (!setflag(dir.path(), FS_APPEND_FL, true))
        GTEST_SKIP() << "this file system has no append-only folders";
    testsupport::Result r =
        testsupport::run({.program = PROGRAM_PATH, .input = zedfirst, .dir = dir.path()});
    ASSERT_TRUE(setflag(dir.path(), FS_APPEND_FL, false));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.files, (std::map<std::string, std::string>{{"storage.dat", edited}}));
}

// A folder that takes no file and lets none go (chattr +i) still lets its
// list be written in place, with no copy of the old one.
TEST(InPlace, AnImmutableFolderTakesTheListInPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "chattr +i needs root";
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("storage.dat"), stored);
    if (!setflag(dir.path(), FS_IMMUTABLE_FL, true))
        GTEST_SKIP() << "this file system has no immutable folders";
    testsupport::Result r =
        testsupport::run({.program = PROGRAM_PATH, .input = zedfirst, .dir = dir.path()});
    ASSERT_TRUE(setflag(dir.path(), FS_IMMUTABLE_FL, false));
    EXPECT_EQ(r.err,
              "tobrel: storage.dat has no folder for a rescue file: Operation not permitted; a "
              "changed list is lost if its save fails\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.files, only(edited));
}

// The order of the calls that make a save durable: the new file synced
// before it replaces the list, the folder synced after.
TEST(Durability, TheNewListIsOnDiskBeforeItReplacesTheOld)
{
    const std::string strace = testsupport::strace_path();
    if (std::string reason = testsupport::strace_unusable(strace); !reason.empty())
        GTEST_SKIP() << reason;
    struct Case {
        const char* what;
        bool secondlink;
        std::vector<std::string> calls;  // the save's calls, in this order
        bool stored = true;              // storage.dat is there at the start
        bool immutable = false;          // and may not be written
    };
    const Case cases[] = {
        // Swapped with the list, which then goes.
        {"the rename save", false, {"fsync", "renameat2", "unlinkat", "fsync"}},
        // The copy of the old list has a durable name before the list's
        // first byte is overwritten.
        {"the write in place",
         true,
         {"fsync", "fsync", "fallocate", "ftruncate", "fsync", "unlinkat"}},
        // Put in place only once whole, then its folder synced.
        {"a new list", false, {"fsync", "renameat2", "fsync"}, false},
        // A list made immutable (chattr +i) takes nothing: the rescue file
        // is synced, and then its folder.
        {"the rescue file", false, {"fsync", "fsync"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        testsupport::TempDir logs;
        if (c.stored)
            testsupport::write_file(dir.file("storage.dat"), stored);
        if (c.secondlink) {
            ASSERT_EQ(link(dir.file("storage.dat").c_str(), dir.file("copy.dat").c_str()), 0);
        }
        if (c.immutable &&
            (geteuid() != 0 || !setflag(dir.file("storage.dat"), FS_IMMUTABLE_FL, true))) {
            std::printf("skipped: %s needs chattr +i\n", c.what);
            continue;
        }
        const std::string log = logs.file("calls");
        const std::string traced =
            "trace=read,fsync,fdatasync,syncfs,linkat,close,renameat,"
            "renameat2,fallocate,ftruncate,unlinkat";
        testsupport::Result r = testsupport::run(testsupport::traced_run(
            strace, log, {"-e", traced},
            {.program = PROGRAM_PATH, .input = zedfirst, .dir = dir.path()}));
        if (c.immutable) {
            ASSERT_TRUE(setflag(dir.file("storage.dat"), FS_IMMUTABLE_FL, false));
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(rescuein(r.err), "") << r.err;
            EXPECT_EQ(testsupport::read_file(dir.file("storage.dat")), stored);
        } else {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(testsupport::read_file(dir.file("storage.dat")), c.stored ? edited : "Zed\n");
        }
        // The save's calls follow the last read of standard input.
        std::string trace = testsupport::read_file(log);
        std::size_t save = trace.rfind("read(0,");
        ASSERT_NE(save, std::string::npos);
        std::vector<std::string> calls;
        for (std::size_t at = trace.find('\n', save) + 1; at < trace.size();
             at = trace.find('\n', at) + 1) {
            std::string call = trace.substr(at, trace.find('(', at) - at);
            // Closing the stream the list was written through is no step.
            if (call != "close" || calls.empty() || calls.back() != "close")
                calls.push_back(call);
            if (trace.find('\n', at) == std::string::npos)
                break;
        }
        std::vector<std::string> steps;
        std::size_t next = 0;
        for (const std::string& call : calls)
            if (next < c.calls.size() && call == c.calls[next]) {
                steps.push_back(call);
                next++;
            }
        EXPECT_EQ(steps, c.calls) << trace.substr(save);
    }
}

// What a write into the list takes from it and the save cannot give back
// is said once the list holds the names, as an ordinary user who owns the
// list, and is no failed save.
TEST(InPlace, WhatTheWriteTookAndCannotBePutBackIsSaid)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a list of a foreign group, or with capabilities, needs root to make";
    // A capability set as the kernel keeps it: version 2, no flags, the
    // permitted and inheritable sets of two words each.
    const std::uint32_t capability[5] = {0x02000000, 1u << 10, 0, 0, 0};
    const std::string cap(reinterpret_cast<const char*>(capability), sizeof capability);
    struct Case {
        const char* what;
        gid_t group;
        mode_t mode;
        const char* capabilities;  // security.capability of the list, or null
        std::string err;
        mode_t saved;  // the mode afterwards
    };
    const Case cases[] = {
        // The kernel clears setgid at the fchmod of an owner outside the group.
        {"a setgid list of a group the user is not in", 0, 02775, nullptr,
         "tobrel: storage.dat is saved without its set-group-ID bit: the system cleared it\n",
         0775},
        // Without group execution, the write itself clears setgid for an
        // owner outside the group, and so does the fchmod that puts it back.
        {"a setgid list without group execution, of a group the user is not in", 0, 02664, nullptr,
         "tobrel: storage.dat is saved without its set-group-ID bit: the system cleared it\n",
         0664},
        // Only a holder of CAP_SETFCAP may set capabilities.
        {"a list with capabilities", static_cast<gid_t>(nobody), 0755, "cap",
         "tobrel: storage.dat is saved without its capabilities: Operation not permitted\n", 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const std::string path = dir.file("storage.dat");
        testsupport::write_file(path, stored);
        own(dir.path(), nobody, nobody, 0755);
        own(path, nobody, static_cast<int>(c.group), c.mode);
        // A second link keeps the list's inode: the names go in place.
        ASSERT_EQ(link(path.c_str(), dir.file("copy.dat").c_str()), 0);
        if (c.capabilities != nullptr)
            setattribute(path, "security.capability", cap);
        testsupport::Result r = testsupport::run(
            {.program = PROGRAM_PATH, .input = zedfirst, .dir = dir.path(), .user = nobody});
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.files, (std::map<std::string, std::string>{{"copy.dat", edited},
                                                               {"storage.dat", edited}}));
        EXPECT_EQ(statusof(path).st_mode & 07777, c.saved);
    }
}
