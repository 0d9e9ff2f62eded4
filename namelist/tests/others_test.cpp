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

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dialogues;
using namespace screens;
using testsupport::nobody;

namespace {

const std::string changed =
    "tobrel: storage.dat changed while this session ran: the list is saved in ";

// The file the message names, or "" when the message is another.
std::string keptin(const std::string& err)
{
    if (err.rfind(changed, 0) != 0 || err.back() != '\n')
        return "";
    return err.substr(changed.size(), err.size() - changed.size() - 1);
}

// Adds Zed first in a session in dir, lets meanwhile act while the session
// still runs, then leaves with X.
testsupport::Result addzed(const std::string& dir, const std::function<void()>& meanwhile,
                           int user = -1)
{
    testsupport::Session s(PROGRAM_PATH, dir, user);
    EXPECT_TRUE(s.wait_for(choice));
    // On an empty list the position is no prompt's answer but a command
    // that does nothing.
    s.type("a");
    s.type("Zed");
    s.type("1");
    EXPECT_TRUE(s.wait_for("1) 'Zed'"));
    EXPECT_TRUE(s.wait_for(choice));
    meanwhile();
    s.type("x");
    return s.finish();
}

void append(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::app | std::ios::binary) << bytes;
}

void chownlink(const std::string& path, int user)
{
    ASSERT_EQ(lchown(path.c_str(), static_cast<uid_t>(user), static_cast<gid_t>(user)), 0);
}

// Sets a kernel setting for the test's span and puts the old value back.
class Setting {
public:
    Setting(std::string path, const std::string& value) : path_(std::move(path))
    {
        std::ifstream(path_) >> old_;
        std::ofstream(path_) << value;
        std::string now;
        std::ifstream(path_) >> now;
        works_ = now == value;
    }
    ~Setting() { std::ofstream(path_) << old_; }
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;
    bool works() const { return works_; }

private:
    std::string path_;
    std::string old_;
    bool works_ = false;
};

}  // namespace

TEST(Changed, TheListIsLeftAsTheOtherMadeItAndTheNamesKeptBeside)
{
    struct Case {
        const char* what;
        std::optional<std::string> stored;
        void (*meanwhile)(const testsupport::TempDir& dir);
        std::optional<std::string> after;  // storage.dat then; none: absent
        std::string kept;
        // Makes what stands in place of storage.dat, where stored does not.
        void (*place)(const testsupport::TempDir& dir) = nullptr;
    };
    const Case cases[] = {
        {"a list restored during a session that began without one", std::nullopt,
         [](const testsupport::TempDir& dir) {
             testsupport::write_file(dir.file("storage.dat"), "Anna\nBen\n");
         },
         "Anna\nBen\n", "Zed\n"},
        {"the list grown in place", "Anna\n",
         [](const testsupport::TempDir& dir) { append(dir.file("storage.dat"), "Ben\n"); },
         "Anna\nBen\n", "Zed\nAnna\n"},
        {"the list renamed over", "Anna\n",
         [](const testsupport::TempDir& dir) {
             testsupport::write_file(dir.file("new"), "Carl\n");
             ASSERT_EQ(rename(dir.file("new").c_str(), dir.file("storage.dat").c_str()), 0);
         },
         "Carl\n", "Zed\nAnna\n"},
        {"the list removed", "Anna\n",
         [](const testsupport::TempDir& dir) {
             ASSERT_EQ(unlink(dir.file("storage.dat").c_str()), 0);
         },
         std::nullopt, "Zed\nAnna\n"},
        {"the list rewritten, its size and modification time as they were", "Anna\n",
         [](const testsupport::TempDir& dir) {
             struct stat old = dialogues::statusof(dir.file("storage.dat"));
             testsupport::write_file(dir.file("storage.dat"), "Bert\n");
             const timespec times[2] = {old.st_atim, old.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, dir.file("storage.dat").c_str(), times, 0), 0);
         },
         "Bert\n", "Zed\nAnna\n"},
        {"the folder the link leads to removed", std::nullopt,
         [](const testsupport::TempDir& dir) {
             ASSERT_EQ(unlink(dir.file("lists/names").c_str()), 0);
             ASSERT_EQ(rmdir(dir.file("lists").c_str()), 0);
         },
         std::nullopt, "Zed\nAnna\n",
         [](const testsupport::TempDir& dir) {
             ASSERT_EQ(mkdir(dir.file("lists").c_str(), 0755), 0);
             testsupport::write_file(dir.file("lists/names"), "Anna\n");
             ASSERT_EQ(symlink("lists/names", dir.file("storage.dat").c_str()), 0);
         }},
        {"a file made where the list's dangling symbolic link leads", std::nullopt,
         [](const testsupport::TempDir& dir) {
             testsupport::write_file(dir.file("names"), "Bert\n");
         },
         "Bert\n", "Zed\n",
         [](const testsupport::TempDir& dir) {
             ASSERT_EQ(symlink("names", dir.file("storage.dat").c_str()), 0);
         }},
        {"a list with a second link, grown through it", "Anna\n",
         [](const testsupport::TempDir& dir) {
             ASSERT_EQ(link(dir.file("storage.dat").c_str(), dir.file("copy").c_str()), 0);
             append(dir.file("copy"), "Ben\n");
             ASSERT_EQ(unlink(dir.file("copy").c_str()), 0);
         },
         "Anna\nBen\n", "Zed\nAnna\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        if (c.stored)
            testsupport::write_file(dir.file("storage.dat"), *c.stored);
        if (c.place != nullptr)
            c.place(dir);
        testsupport::Result r = addzed(dir.path(), [&] { c.meanwhile(dir); });
        EXPECT_EQ(r.status, 1);
        std::string kept = keptin(r.err);
        ASSERT_NE(kept, "") << r.err;
        EXPECT_EQ(kept.substr(0, 12), "storage.dat.");
        EXPECT_EQ(kept.size(), 18u);
        std::map<std::string, std::string> expected{{kept, c.kept}};
        if (c.after)
            expected["storage.dat"] = *c.after;
        // The file a link leads to, which the listing counts twice.
        if (c.after && testsupport::exists(dir.file("names")))
            expected["names"] = *c.after;
        EXPECT_EQ(testsupport::regular_files(dir.path()), expected);
    }
}

// Root in a sticky folder that everybody may write, as /tmp: another user
// plants a file or a link where the list was missing when the session began.
TEST(Changed, WhatAnotherUserPlantsInAStickyFolderGetsNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "planting as another user needs root";
    struct Case {
        const char* what;
        void (*plant)(const testsupport::TempDir& dir, const std::string& rootfile);
    };
    const Case cases[] = {
        {"a file",
         [](const testsupport::TempDir& dir, const std::string&) {
             testsupport::write_file(dir.file("storage.dat"), "planted\n");
             ASSERT_EQ(chown(dir.file("storage.dat").c_str(), nobody, nobody), 0);
         }},
        {"a link to a file of root's",
         [](const testsupport::TempDir& dir, const std::string& rootfile) {
             ASSERT_EQ(symlink(rootfile.c_str(), dir.file("storage.dat").c_str()), 0);
             chownlink(dir.file("storage.dat"), nobody);
         }},
        {"a dangling symbolic link",
         [](const testsupport::TempDir& dir, const std::string& rootfile) {
             ASSERT_EQ(symlink((rootfile + ".new").c_str(), dir.file("storage.dat").c_str()), 0);
             chownlink(dir.file("storage.dat"), nobody);
         }},
    };
    // Whether the kernel would follow the planted link or not, the save
    // follows none that was not there at the load.
    for (const char* following : {"0", "1"})
        for (const Case& c : cases) {
            Setting symlinks("/proc/sys/fs/protected_symlinks", following);
            if (!symlinks.works())
                GTEST_SKIP() << "fs.protected_symlinks cannot be changed here";
            SCOPED_TRACE(std::string(c.what) + ", fs.protected_symlinks " + following);
            testsupport::TempDir dir;
            ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
            testsupport::TempDir elsewhere;
            const std::string rootfile = elsewhere.file("secret");
            testsupport::write_file(rootfile, "secret\n");

            testsupport::Result r = addzed(dir.path(), [&] { c.plant(dir, rootfile); });
            EXPECT_EQ(r.status, 1);
            std::string kept = keptin(r.err);
            ASSERT_NE(kept, "") << r.err;
            EXPECT_EQ(testsupport::read_file(dir.file(kept)), "Zed\n");
            EXPECT_EQ(testsupport::regular_files(elsewhere.path()),
                      (std::map<std::string, std::string>{{"secret", "secret\n"}}));
            EXPECT_EQ(statusof(dir.file("storage.dat")).st_uid, static_cast<uid_t>(nobody))
                << "storage.dat was replaced";
        }
}

// The kernel's rules for links and files in sticky folders bind root's
// session as they bind any writer of the file.
TEST(Protected, TheKernelsRulesForStickyFoldersHold)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the kernel's protections bind only root here";
    Setting symlinks("/proc/sys/fs/protected_symlinks", "1");
    Setting regular("/proc/sys/fs/protected_regular", "2");
    if (!symlinks.works() || !regular.works())
        GTEST_SKIP() << "the kernel's fs.protected_* settings cannot be changed here";

    const std::string denied = "Permission denied\n";
    {
        SCOPED_TRACE("another user's link is not followed");
        testsupport::TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
        testsupport::TempDir elsewhere;
        testsupport::write_file(elsewhere.file("secret"), "secret\n");
        ASSERT_EQ(symlink(elsewhere.file("secret").c_str(), dir.file("storage.dat").c_str()), 0);
        chownlink(dir.file("storage.dat"), nobody);
        testsupport::Result r =
            testsupport::run({.program = PROGRAM_PATH, .input = zedfirst, .dir = dir.path()});
        EXPECT_EQ(r.err, "tobrel: cannot load storage.dat: " + denied);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(testsupport::read_file(elsewhere.file("secret")), "secret\n");
    }
    {
        SCOPED_TRACE("another user's list is read but not written");
        testsupport::TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
        testsupport::write_file(dir.file("storage.dat"), "Anna\n");
        ASSERT_EQ(chown(dir.file("storage.dat").c_str(), nobody, nobody), 0);
        testsupport::Result r =
            testsupport::run({.program = PROGRAM_PATH, .input = zedfirst, .dir = dir.path()});
        EXPECT_EQ(r.err, "tobrel: cannot save storage.dat: " + denied);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.files, only("Anna\n"));
    }
}

// Two sessions that the folder lock cannot keep apart: the second to save
// finds the list changed.
TEST(Changed, TwoSessionsTheLockCannotSeparateLoseNothing)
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
        testsupport::Session second(PROGRAM_PATH, top.file(c.second), c.user);
        for (testsupport::Session* s : {&first, &second})
            ASSERT_TRUE(s->wait_for(screen({"Anna"})));
        first.type("a");
        first.type("Ben");
        first.type("2");
        second.type("a");
        second.type("Carl");
        second.type("2");
        ASSERT_TRUE(first.wait_for(screen({"Anna", "Ben"})));
        ASSERT_TRUE(second.wait_for(screen({"Anna", "Carl"})));

        first.type("x");
        testsupport::Result one = first.finish();
        EXPECT_EQ(one.err, "");
        EXPECT_EQ(one.status, 0);
        second.type("x");
        testsupport::Result two = second.finish();
        EXPECT_EQ(two.status, 1);
        std::string kept = keptin(two.err);
        ASSERT_NE(kept, "") << two.err;
        EXPECT_EQ(testsupport::read_file(top.file(c.list)), "Anna\nBen\n");
        EXPECT_EQ(testsupport::read_file(top.file(std::string(c.second) + "/" + kept)),
                  "Anna\nCarl\n");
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        std::string list = c.place(dir);
        testsupport::Result r =
            testsupport::run({.program = PROGRAM_PATH, .input = zedfirst, .dir = dir.path()});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(testsupport::read_file(list), "Zed\nAnna\n");
        EXPECT_TRUE(S_ISLNK(statusof(dir.file("storage.dat")).st_mode));
    }
}
