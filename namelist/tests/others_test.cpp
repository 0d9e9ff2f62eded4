// What others do to the list while a session runs: a list restored, planted,
// rewritten, renamed over or removed; a link planted by another user in a
// sticky folder; two sessions on one file through links, or without the
// lock. The session's names are never lost and never written where the
// kernel would not let this user write: they go into a new file beside the
// list, which is left as the other made it, and one line says so.
#include "dialogues.hpp"
#include "process.hpp"
#include "screens.hpp"
#include "session.hpp"
#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dialogues;
using namespace screens;
using testsupport::nobody;

namespace {

void append(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::app | std::ios::binary) << bytes;
}

// What a program needs of the machine's own tree in a root of its own:
// the system's folders and links, /proc, and the program's folder.
std::vector<std::string> systemparts()
{
    std::string program = PROGRAM_PATH;
    return {"/bin",  "/lib", "/lib32", "/lib64",
            "/sbin", "/usr", "/proc",  program.substr(0, program.rfind('/'))};
}

// Makes the folder a root as unshare --root would enter it: each link of
// the system's copied, each folder made to be mounted on.
void makeroot(const std::string& root)
{
    for (const std::string& part : systemparts()) {
        struct stat status {};
        if (lstat(part.c_str(), &status) != 0)
            continue;
        if (S_ISLNK(status.st_mode)) {
            char text[4096];
            ssize_t length = readlink(part.c_str(), text, sizeof text - 1);
            ASSERT_GT(length, 0);
            text[length] = '\0';
            ASSERT_EQ(symlink(text, (root + part).c_str()), 0);
            continue;
        }
        for (std::size_t slash = 1; slash != std::string::npos;) {
            slash = part.find('/', slash + 1);
            (void)mkdir((root + part.substr(0, slash)).c_str(), 0755);
        }
    }
}

// In the child: a mount namespace of its own, the system's folders mounted
// into the root, and the root entered at the folder sub.
std::function<void()> enterroot(const std::string& root)
{
    return [root] {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(125);
        for (const std::string& part : systemparts()) {
            struct stat status {};
            if (lstat(part.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
                mount(part.c_str(), (root + part).c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
                _exit(125);
        }
        if (chroot(root.c_str()) != 0 || chdir("/sub") != 0)
            _exit(125);
    };
}

}  // namespace

TEST(Changed, TheListIsLeftAsTheOtherMadeItAndTheNamesKeptBeside)
{
    using Files = std::map<std::string, std::string>;
    struct Case {
        const char* what;
        // Makes storage.dat and what it leads to.
        void (*place)(const testsupport::TempDir& dir);
        void (*meanwhile)(const testsupport::TempDir& dir);
        // The folder's files afterwards but the rescue file, a link counted
        // as the bytes of the file it leads to.
        Files left;
        std::string kept;  // what the rescue file holds
    };
    auto anna = [](const testsupport::TempDir& dir) {
        testsupport::write_file(dir.file("storage.dat"), "Anna\n");
    };
    auto linktonames = [](const testsupport::TempDir& dir) {
        testsupport::write_file(dir.file("names"), "Anna\n");
        ASSERT_EQ(symlink("names", dir.file("storage.dat").c_str()), 0);
    };
    auto linkintolists = [](const testsupport::TempDir& dir) {
        ASSERT_EQ(mkdir(dir.file("lists").c_str(), 0755), 0);
        testsupport::write_file(dir.file("lists/names"), "Anna\n");
        ASSERT_EQ(symlink("lists/names", dir.file("storage.dat").c_str()), 0);
    };
    const Case cases[] = {
        {"a list restored during a session that began without one",
         [](const testsupport::TempDir&) {},
         [](const testsupport::TempDir& dir) {
             testsupport::write_file(dir.file("storage.dat"), "Anna\nBen\n");
         },
         {{"storage.dat", "Anna\nBen\n"}},
         "Zed\n"},
        {"the list grown in place",
         anna,
         [](const testsupport::TempDir& dir) { append(dir.file("storage.dat"), "Ben\n"); },
         {{"storage.dat", "Anna\nBen\n"}},
         "Zed\nAnna\n"},
        {"the list renamed over",
         anna,
         [](const testsupport::TempDir& dir) {
             testsupport::write_file(dir.file("new"), "Carl\n");
             ASSERT_EQ(rename(dir.file("new").c_str(), dir.file("storage.dat").c_str()), 0);
         },
         {{"storage.dat", "Carl\n"}},
         "Zed\nAnna\n"},
        {"the list renamed away",
         anna,
         [](const testsupport::TempDir& dir) {
             ASSERT_EQ(rename(dir.file("storage.dat").c_str(), dir.file("old.dat").c_str()), 0);
         },
         {{"old.dat", "Anna\n"}},
         "Zed\nAnna\n"},
        {"the list removed",
         anna,
         [](const testsupport::TempDir& dir) {
             ASSERT_EQ(unlink(dir.file("storage.dat").c_str()), 0);
         },
         {},
         "Zed\nAnna\n"},
        {"the list rewritten, its size and modification time as they were",
         anna,
         [](const testsupport::TempDir& dir) {
             struct stat old = dialogues::statusof(dir.file("storage.dat"));
             testsupport::write_file(dir.file("storage.dat"), "Bert\n");
             const timespec times[2] = {old.st_atim, old.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, dir.file("storage.dat").c_str(), times, 0), 0);
         },
         {{"storage.dat", "Bert\n"}},
         "Zed\nAnna\n"},
        {"the folder the link leads to removed",
         linkintolists,
         [](const testsupport::TempDir& dir) {
             ASSERT_EQ(unlink(dir.file("lists/names").c_str()), 0);
             ASSERT_EQ(rmdir(dir.file("lists").c_str()), 0);
         },
         {},
         "Zed\nAnna\n"},
        // The folder found at the load still holds the list; only the path
        // no longer leads there.
        {"the folder the link leads to renamed, a file in its place",
         linkintolists,
         [](const testsupport::TempDir& dir) {
             ASSERT_EQ(rename(dir.file("lists").c_str(), dir.file("moved").c_str()), 0);
             testsupport::write_file(dir.file("lists"), "a file\n");
         },
         {{"lists", "a file\n"}},
         "Zed\nAnna\n"},
        {"the list's link pointed at another file",
         linktonames,
         [](const testsupport::TempDir& dir) {
             testsupport::write_file(dir.file("other"), "Bert\n");
             ASSERT_EQ(unlink(dir.file("storage.dat").c_str()), 0);
             ASSERT_EQ(symlink("other", dir.file("storage.dat").c_str()), 0);
         },
         {{"names", "Anna\n"}, {"other", "Bert\n"}, {"storage.dat", "Bert\n"}},
         "Zed\nAnna\n"},
        {"the list's link made a link to itself",
         linktonames,
         [](const testsupport::TempDir& dir) {
             ASSERT_EQ(unlink(dir.file("storage.dat").c_str()), 0);
             ASSERT_EQ(symlink("storage.dat", dir.file("storage.dat").c_str()), 0);
         },
         {{"names", "Anna\n"}},
         "Zed\nAnna\n"},
        {"a file made where the list's dangling symbolic link leads",
         [](const testsupport::TempDir& dir) {
             ASSERT_EQ(symlink("names", dir.file("storage.dat").c_str()), 0);
         },
         [](const testsupport::TempDir& dir) {
             testsupport::write_file(dir.file("names"), "Bert\n");
         },
         {{"names", "Bert\n"}, {"storage.dat", "Bert\n"}},
         "Zed\n"},
        // The folder opened at the load is no longer where the link leads.
        {"a dangling link's folder renamed, another one in its place",
         [](const testsupport::TempDir& dir) {
             ASSERT_EQ(mkdir(dir.file("lists").c_str(), 0755), 0);
             ASSERT_EQ(symlink("lists/names", dir.file("storage.dat").c_str()), 0);
         },
         [](const testsupport::TempDir& dir) {
             ASSERT_EQ(rename(dir.file("lists").c_str(), dir.file("moved").c_str()), 0);
             ASSERT_EQ(mkdir(dir.file("lists").c_str(), 0755), 0);
         },
         {},
         "Zed\n"},
        // The second link stays, so the save would write in place.
        {"a list with a second link, grown through it",
         [](const testsupport::TempDir& dir) {
             testsupport::write_file(dir.file("storage.dat"), "Anna\n");
             ASSERT_EQ(link(dir.file("storage.dat").c_str(), dir.file("copy").c_str()), 0);
         },
         [](const testsupport::TempDir& dir) { append(dir.file("copy"), "Ben\n"); },
         {{"copy", "Anna\nBen\n"}, {"storage.dat", "Anna\nBen\n"}},
         "Zed\nAnna\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        c.place(dir);
        testsupport::Result r = addzed({.dir = dir.path(), .meanwhile = [&] { c.meanwhile(dir); }});
        EXPECT_EQ(r.status, 1);
        std::string kept = keptin(r.err);
        ASSERT_NE(kept, "") << r.err;
        Files expected = c.left;
        expected[kept] = c.kept;
        EXPECT_EQ(testsupport::regular_files(dir.path()), expected);
        // Nor are the names in a folder the link no longer leads to.
        struct stat status {};
        for (const char* folder : {"lists", "moved"})
            if (lstat(dir.file(folder).c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
                Files there = testsupport::regular_files(dir.file(folder));
                EXPECT_TRUE(there.count("names") == 0 || there["names"] != c.kept) << folder;
            }
    }
}

// The lock is on the list itself, so it holds two sessions apart however
// they reach the file: the second waits, then edits what the first saved.
TEST(Changed, TwoSessionsOnOneFileTakeTurnsWhereverTheyStart)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a folder the user may not read needs a test that runs as root";
    struct Case {
        const char* what;
        int user;
        // Makes the two sessions' folders in top; both see the list Anna.
        void (*place)(const testsupport::TempDir& top);
        const char* first;
        const char* second;
        const char* list;  // where the list is, in top
    };
    const Case cases[] = {
        {"two folders whose links lead to one file", -1,
         [](const testsupport::TempDir& top) {
             for (const char* folder : {"one", "two"}) {
                 ASSERT_EQ(mkdir(top.file(folder).c_str(), 0755), 0);
                 ASSERT_EQ(
                     symlink("../names", top.file(std::string(folder) + "/storage.dat").c_str()),
                     0);
             }
             testsupport::write_file(top.file("names"), "Anna\n");
         },
         "one", "two", "names"},
        {"a folder the user may write but not read", nobody,
         [](const testsupport::TempDir& top) {
             ASSERT_EQ(mkdir(top.file("list").c_str(), 0300), 0);
             ASSERT_EQ(chown(top.file("list").c_str(), nobody, nobody), 0);
             testsupport::write_file(top.file("list/storage.dat"), "Anna\n");
             ASSERT_EQ(chown(top.file("list/storage.dat").c_str(), nobody, nobody), 0);
         },
         "list", "list", "list/storage.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir top;
        ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
        c.place(top);
        testsupport::Session first(PROGRAM_PATH, top.file(c.first), c.user);
        ASSERT_TRUE(first.wait_for(screen({"Anna"})));
        testsupport::Session second(PROGRAM_PATH, top.file(c.second), c.user);
        ASSERT_TRUE(second.wait_for_error(waitingnote));
        first.type("a");
        first.type("Ben");
        first.type("2");
        ASSERT_TRUE(first.wait_for(screen({"Anna", "Ben"})));
        EXPECT_TRUE(second.stays_quiet(std::chrono::milliseconds(100)));
        first.type("x");
        testsupport::Result one = first.finish();
        EXPECT_EQ(one.err, "");
        EXPECT_EQ(one.status, 0);

        ASSERT_TRUE(second.wait_for(screen({"Anna", "Ben"})));
        second.type("a");
        second.type("Carl");
        second.type("3");
        ASSERT_TRUE(second.wait_for(screen({"Anna", "Ben", "Carl"})));
        second.type("x");
        testsupport::Result two = second.finish();
        EXPECT_EQ(two.status, 0);
        EXPECT_EQ(two.err, waitingnote);
        EXPECT_EQ(testsupport::read_file(top.file(c.list)), "Anna\nBen\nCarl\n");
    }
}

// Whatever links the kernel follows to the list at the load, the save
// follows the same way, and the links stay links.
TEST(Links, AnyChainTheKernelFollowsIsSavedThrough)
{
    struct Case {
        const char* what;
        // Makes storage.dat in dir lead to the list; returns the list's path.
        std::string (*place)(const testsupport::TempDir& dir);
        // dir is the root of the session, which starts in dir/sub.
        bool ownroot = false;
    };
    const Case cases[] = {
        {"a chain of 40 links",
         [](const testsupport::TempDir& dir) {
             testsupport::write_file(dir.file("names"), "Anna\n");
             std::string next = "names";
             for (int i = 39; i >= 1; i--) {
                 std::string link = "link" + std::to_string(i);
                 EXPECT_EQ(symlink(next.c_str(), dir.file(link).c_str()), 0);
                 next = link;
             }
             EXPECT_EQ(symlink(next.c_str(), dir.file("storage.dat").c_str()), 0);
             return dir.file("names");
         }},
        {"a relative link inside another folder",
         [](const testsupport::TempDir& dir) {
             EXPECT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
             testsupport::write_file(dir.file("sub/names"), "Anna\n");
             testsupport::write_file(dir.file("names"), "wrong\n");
             EXPECT_EQ(symlink("names", dir.file("sub/link").c_str()), 0);
             EXPECT_EQ(symlink("sub/link", dir.file("storage.dat").c_str()), 0);
             return dir.file("sub/names");
         }},
        // The folder part of the link is the root itself, "/".
        {"a link to a list in the root folder",
         [](const testsupport::TempDir& dir) {
             makeroot(dir.path());
             EXPECT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
             testsupport::write_file(dir.file("names"), "Anna\n");
             EXPECT_EQ(symlink("/names", dir.file("sub/storage.dat").c_str()), 0);
             return dir.file("names");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.ownroot && (geteuid() != 0 || testsupport::under_memcheck())) {
            std::printf(
                "skipped: %s needs root for a root of its own, and valgrind's report "
                "would be written outside it\n",
                c.what);
            continue;
        }
        testsupport::TempDir dir;
        std::string list = c.place(dir);
        testsupport::Result r = testsupport::run(
            {.program = PROGRAM_PATH,
             .input = zedfirst,
             .dir = c.ownroot ? dir.file("sub") : dir.path(),
             .child_setup = c.ownroot ? enterroot(dir.path()) : std::function<void()>()});
        ASSERT_NE(r.status, 125) << "the root could not be entered";
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(testsupport::read_file(list), "Zed\nAnna\n");
        EXPECT_TRUE(S_ISLNK(
            statusof(c.ownroot ? dir.file("sub/storage.dat") : dir.file("storage.dat")).st_mode));
    }
}

// What changes the file but not its bytes is no change of the list: the
// session's names are saved, and a mode set meanwhile is kept, not undone.
TEST(Changed, WhatLeavesTheBytesAsLoadedIsNoChange)
{
    struct Case {
        const char* what;
        void (*meanwhile)(const testsupport::TempDir& dir);
        mode_t mode;  // the list's after the save
    };
    const Case cases[] = {
        {"a chmod",
         [](const testsupport::TempDir& dir) {
             ASSERT_EQ(chmod(dir.file("storage.dat").c_str(), 0640), 0);
         },
         0640},
        {"a touch",
         [](const testsupport::TempDir& dir) {
             ASSERT_EQ(utimensat(AT_FDCWD, dir.file("storage.dat").c_str(), nullptr, 0), 0);
         },
         0644},
        {"a move away and back",
         [](const testsupport::TempDir& dir) {
             ASSERT_EQ(rename(dir.file("storage.dat").c_str(), dir.file("away").c_str()), 0);
             ASSERT_EQ(rename(dir.file("away").c_str(), dir.file("storage.dat").c_str()), 0);
         },
         0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        testsupport::write_file(dir.file("storage.dat"), "Anna\n");
        ASSERT_EQ(chmod(dir.file("storage.dat").c_str(), 0644), 0);
        testsupport::Result r = addzed({.dir = dir.path(), .meanwhile = [&] { c.meanwhile(dir); }});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(testsupport::regular_files(dir.path()), only("Zed\nAnna\n"));
        EXPECT_EQ(statusof(dir.file("storage.dat")).st_mode & 07777, c.mode);
    }
}

// What a save that did not finish left beside the list is said at every
// load while it is there, before the first menu, and nothing is removed:
// an old list's copy, which means the list may be incomplete, and a new
// file, which may hold the whole list. A file a running save holds locked,
// and any other name, is passed over.
TEST(Leftovers, WhatAnUnfinishedSaveLeftIsSaidAtTheLoad)
{
    using Files = std::map<std::string, std::string>;
    struct Case {
        const char* what;
        Files files;             // the current folder's besides storage.dat
        const char* lockedname;  // a file the test holds an OFD write lock on
        std::string err;
    };
    const Case cases[] = {
        {"an old list's copy",
         {{"storage.dat.old.Ab12Cd", "Anna\nBen\n"}},
         nullptr,
         "tobrel: storage.dat may be incomplete: a save did not finish; the list before it is "
         "kept in storage.dat.old.Ab12Cd\n"},
        {"a new file",
         {{"storage.dat.new.x9Y8z7", "Anna\nBen\n"}},
         nullptr,
         "tobrel: storage.dat.new.x9Y8z7 may hold the whole list of a save that was cut off: "
         "compare it with storage.dat before removing it\n"},
        {"a new file a save holds",
         {{"storage.dat.new.x9Y8z7", "Anna\nBen\n"}},
         "storage.dat.new.x9Y8z7",
         ""},
        {"names that only look alike",
         {{"storage.dat.old.Ab12C", ""},
          {"storage.dat.new.Ab12Cde", ""},
          {"storage.dat.old.Ab-2Cd", ""},
          {"storage.dat.rescue.Ab12Cd", "Anna\n"},
          {".nfs000000000012345600000001", ""}},
         nullptr,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        testsupport::write_file(dir.file("storage.dat"), "Anna\n");
        for (const auto& [name, bytes] : c.files)
            testsupport::write_file(dir.file(name), bytes);
        int held = -1;
        if (c.lockedname != nullptr) {
            held = open(dir.file(c.lockedname).c_str(), O_RDWR | O_CLOEXEC);
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            ASSERT_EQ(fcntl(held, F_OFD_SETLK, &whole), 0);
        }
        for (int load = 0; load < 2; load++) {
            testsupport::Result r =
                testsupport::run({.program = PROGRAM_PATH, .input = "x\n", .dir = dir.path()});
            EXPECT_EQ(r.err, c.err) << "load " << load;
            EXPECT_EQ(r.status, 0);
            Files expected = c.files;
            expected["storage.dat"] = "Anna\n";
            EXPECT_EQ(testsupport::regular_files(dir.path()), expected);
        }
        if (held >= 0)
            close(held);
    }
}
