// The kernel's rules for links and files in sticky folders, under each
// setting of fs.protected_symlinks and fs.protected_regular, which the
// tests set for their span and put back: root's session in a folder that
// everybody may write, as /tmp, follows no link and writes no file that
// the kernel would keep it from, and a link planted during the session
// takes nothing.
#include "dialogues.hpp"
#include "process.hpp"
#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace dialogues;
using testsupport::nobody;

namespace {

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

            testsupport::Result r =
                addzed({.dir = dir.path(), .meanwhile = [&] { c.plant(dir, rootfile); }});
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
        // The list was there at the load and the user saw it: no file is
        // created in its place, and it stays the other user's.
        SCOPED_TRACE("another user's list edited by root");
        testsupport::TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
        testsupport::write_file(dir.file("storage.dat"), "Anna\n");
        ASSERT_EQ(chown(dir.file("storage.dat").c_str(), nobody, nobody), 0);
        testsupport::Result r =
            testsupport::run({.program = PROGRAM_PATH, .input = zedfirst, .dir = dir.path()});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.files, only("Zed\nAnna\n"));
        EXPECT_EQ(statusof(dir.file("storage.dat")).st_uid, static_cast<uid_t>(nobody));
    }
    {
        // The kernel will not follow the planted link for root, and the
        // save takes that as a list that is no longer there.
        SCOPED_TRACE("root's link to the list replaced by another user's");
        testsupport::TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
        testsupport::TempDir elsewhere;
        testsupport::write_file(elsewhere.file("secret"), "secret\n");
        testsupport::write_file(dir.file("names"), "Anna\n");
        ASSERT_EQ(symlink("names", dir.file("storage.dat").c_str()), 0);
        testsupport::Result r = addzed({.dir = dir.path(), .meanwhile = [&] {
                                            ASSERT_EQ(unlink(dir.file("storage.dat").c_str()), 0);
                                            ASSERT_EQ(symlink(elsewhere.file("secret").c_str(),
                                                              dir.file("storage.dat").c_str()),
                                                      0);
                                            chownlink(dir.file("storage.dat"), nobody);
                                        }});
        std::string kept = keptin(r.err);
        ASSERT_NE(kept, "") << r.err;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(testsupport::read_file(dir.file(kept)), "Zed\nAnna\n");
        EXPECT_EQ(testsupport::read_file(dir.file("names")), "Anna\n");
        EXPECT_EQ(testsupport::read_file(elsewhere.file("secret")), "secret\n");
    }
}
