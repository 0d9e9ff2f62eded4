// How tobrel behaves at the edges: input that ends early, over-long words,
// odd numbers, saves that fail, unwritable output, no memory, and a
// session through a pipe.
#include "dialogues.hpp"
#include "process.hpp"
#include "sanitizer.hpp"
#include "screens.hpp"
#include "session.hpp"
#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dialogues;
using namespace screens;
using namespace std::chrono_literals;

// Each input stops at a different point, and the expected output ends with whatever was last shown
// there. A command still waiting for its name or position is dropped without a message, while a
// change already made is saved, and the status is 0 as after x.
TEST(EndOfInput, AtEachPromptEndsAsX)
{
    // The last line counts even without its LF: "s" sorts and shows the menu again, and "r\n1"
    // removes Anna. A sign with no digits gives no position, so Carl is not added. Empty or blank
    // lines at a prompt are read past without repeating it, which is why the prompt stands once in
    // those outputs; at the menu an empty line shows the list again.
    const Case cases[] = {
        {"nothing typed", annaben, "", screen({"Anna", "Ben"}), annaben},
        {"at the menu after a change", "", "a\nAnna\n",
         screen({}) + name + "Added Anna to list" + screen({"Anna"}), "Anna\n"},
        {"a command without line end", annaben, "s",
         screen({"Anna", "Ben"}) + screen({"Anna", "Ben"}), annaben},
        {"x without line end", annaben, "x", screen({"Anna", "Ben"}), annaben},
        {"an empty line, then the end", annaben, "\n",
         screen({"Anna", "Ben"}) + screen({"Anna", "Ben"}), annaben},
        {"at the name prompt", annaben, "a\n", screen({"Anna", "Ben"}) + name, annaben},
        {"at the name prompt after empty lines", annaben, "a\n\n \n",
         screen({"Anna", "Ben"}) + name, annaben},
        {"at the add position prompt", annaben, "a\nCarl\n",
         screen({"Anna", "Ben"}) + name + position, annaben},
        {"at the add position prompt after a sign", annaben, "a\nCarl\n-",
         screen({"Anna", "Ben"}) + name + position, annaben},
        {"at the remove position prompt", annaben, "r\n", screen({"Anna", "Ben"}) + removal,
         annaben},
        {"at the remove position prompt after empty lines", annaben, "r\n\n\n",
         screen({"Anna", "Ben"}) + removal, annaben},
        {"a position without line end still counts", annaben, "r\n1",
         screen({"Anna", "Ben"}) + removal + "Removing element 1 (start)" + screen({"Ben"}),
         "Ben\n"},
    };
    // A failed assertion in check returns from check alone, so the remaining cases still run;
    // c.what in its messages tells which one failed.
    for (const Case& c : cases)
        check(c);
}

TEST(LongName, KeepsTheFirst31Bytes)
{
    // 26 letters and 5 digits make the 31 bytes.
    const std::string word31 = "abcdefghijklmnopqrstuvwxyz01234";
    // The first word is 31 + 9 = 40 bytes, and both its tail and " more" must vanish: left in the
    // input, they would be read as menu commands. In the second case the 32nd byte is a 5, a valid
    // number. Taken as the position it would ask for element 4; the expected "Getting element 1"
    // shows that the 2 on the next line was used.
    const Case cases[] = {
        {"a word of 40 bytes", "", "a\n" + word31 + "56789xyzw more\nx\n",
         screen({}) + name + "Added " + word31 + " to list" + screen({word31}), word31 + "\n"},
        {"the rest of the word is no position", "Ben\n", "a\n" + word31 + "5\n2\nx\n",
         screen({"Ben"}) + name + position + " --- Getting element 1 ---\n" +
             screen({"Ben", word31}),
         "Ben\n" + word31 + "\n"},
    };
    for (const Case& c : cases)
        check(c);
}

// After a word that is no number the menu comes back with the list unchanged, and the rest of that
// line is gone.
TEST(Position, NoNumberCancelsTheCommand)
{
    // In "two 1" the 1 must not be picked up as a second try at the position. In the last case
    // "x1" answers the position prompt, so it neither leaves the program nor stays pending: the
    // next r asks afresh, and 2 removes Ben.
    const Case cases[] = {
        {"add with two", annaben, "a\nCarl\ntwo\nx\n",
         screen({"Anna", "Ben"}) + name + position + screen({"Anna", "Ben"}), annaben},
        {"add with a lone sign", annaben, "a\nCarl\n-\nx\n",
         screen({"Anna", "Ben"}) + name + position + screen({"Anna", "Ben"}), annaben},
        {"remove with two, the rest of the line discarded", annaben, "r\ntwo 1\nx\n",
         screen({"Anna", "Ben"}) + removal + screen({"Anna", "Ben"}), annaben},
        {"a cancelled command does not stick", annaben, "r\nx1\nr\n2\nx\n",
         screen({"Anna", "Ben"}) + removal + screen({"Anna", "Ben"}) + removal +
             " --- Getting element 1 ---\n" + screen({"Anna"}),
         "Anna\n"},
    };
    for (const Case& c : cases)
        check(c);
}

// Numbers too large for an int are cut to its limits, 2147483647 and -2147483648. Beyond the end,
// adding and removing differ: an added name goes last, but a removal finds no element there and
// leaves the list as it was.
TEST(Position, OutOfRangeCountsAsTheNearestEnd)
{
    // Position 99999999999 becomes 2147483647, and the element before it, 2147483646, is looked
    // for. The walk prints the count left at each name it passes, 2147483645 at Anna, and stops at
    // Ben because the chain ends, so Carl follows Ben. The hexadecimal case must give the same
    // output, which it could not if reading stopped after the leading 0.
    const Case cases[] = {
        {"add far beyond the end", annaben, "a\nCarl\n99999999999\nx\n",
         screen({"Anna", "Ben"}) + name + position +
             " --- Getting element 2147483646 ---\n2147483645) Anna\n" +
             screen({"Anna", "Ben", "Carl"}),
         "Anna\nBen\nCarl\n"},
        {"add hexadecimal beyond the range", annaben, "a\nCarl\n0x1234567890\nx\n",
         screen({"Anna", "Ben"}) + name + position +
             " --- Getting element 2147483646 ---\n2147483645) Anna\n" +
             screen({"Anna", "Ben", "Carl"}),
         "Anna\nBen\nCarl\n"},
        {"add far below the start", annaben, "a\nCarl\n-99999999999\nx\n",
         screen({"Anna", "Ben"}) + name + position + screen({"Carl", "Anna", "Ben"}),
         "Carl\nAnna\nBen\n"},
        {"remove far below the start", annaben, "r\n-99999999999\nx\n",
         screen({"Anna", "Ben"}) + removal + "Removing element -2147483648 (start)" +
             screen({"Ben"}),
         "Ben\n"},
        {"remove at the largest position", annaben, "r\n2147483647\nx\n",
         screen({"Anna", "Ben"}) + removal +
             " --- Getting element 2147483646 ---\n2147483645) Anna\n" + screen({"Anna", "Ben"}),
         annaben},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(Save, KeepsThePermissionBits)
{
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("storage.dat"), annaben);
    // 0604 is a mode that the usual umasks do not produce, so a list replaced by a file with
    // default permissions would be noticed.
    ASSERT_EQ(chmod(dir.file("storage.dat").c_str(), 0604), 0);
    testsupport::Result r =
        testsupport::run({.program = PROGRAM_PATH, .input = zedfirst, .dir = dir.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(testsupport::read_file(dir.file("storage.dat")), "Zed\n" + annaben);
    // The mask removes the file type and keeps the set-id and sticky bits, so one of those
    // appearing would fail too.
    EXPECT_EQ(statusof(dir.file("storage.dat")).st_mode & 07777, 0604u);
}

TEST(Save, ANewFileGetsTheUmaskBits)
{
    testsupport::TempDir dir;
    testsupport::Result r = testsupport::run(
        {.program = PROGRAM_PATH, .input = "a\nAnna\nx\n", .dir = dir.path(), .child_setup = [] {
             (void)umask(027);
         }});
    EXPECT_EQ(r.status, 0);
    // 0666 without the bits of 027 is 0640. The umask is set in the child, so the other tests keep
    // theirs.
    EXPECT_EQ(statusof(dir.file("storage.dat")).st_mode & 07777, 0640u);
    EXPECT_EQ(testsupport::read_file(dir.file("storage.dat")), "Anna\n");
}

TEST(Save, AFailedWriteKeepsTheOldList)
{
    if (testsupport::under_memcheck())
        GTEST_SKIP() << "the file-size limit would also cut valgrind's own report";
    // The new list is larger than the file-size limit; the old one is not
    // rewritten, so it survives intact.
    testsupport::Result r = testsupport::run({.program = PROGRAM_PATH,
                                              .input = "a\nCarl\n3\nx\n",
                                              .files = {{"storage.dat", annaben}},
                                              .child_setup = [] {
                                                  // The old list is 9 bytes and fits; the new one,
                                                  // with "Carl\n", is 14 and does not. Passing this
                                                  // limit also raises SIGXFSZ, whose default action
                                                  // ends the process, so the message and status 1
                                                  // below depend on that signal not killing tobrel.
                                                  rlimit limit{.rlim_cur = 10, .rlim_max = 10};
                                                  setrlimit(RLIMIT_FSIZE, &limit);
                                              }});
    EXPECT_EQ(r.out, screen({"Anna", "Ben"}) + name + position +
                         " --- Getting element 2 ---\n1) Anna\n" + screen({"Anna", "Ben", "Carl"}));
    // The rescue file meets the same limit, and the message says so.
    EXPECT_EQ(r.err,
              "tobrel: cannot save storage.dat: File too large; the list could not be "
              "kept: File too large\n");
    EXPECT_EQ(r.status, 1);
    // Neither the cut-off new file nor the cut-off rescue file may stay behind.
    EXPECT_EQ(r.files, only(annaben));
}

// Whatever took the list's name during the session stays; the names go
// into a new file beside it.
TEST(Save, ADirectoryPutInTheWayIsLeftAlone)
{
    testsupport::TempDir dir;
    testsupport::Session s(PROGRAM_PATH, dir.path());
    ASSERT_TRUE(s.wait_for(screen({})));
    s.type("a");
    ASSERT_TRUE(s.wait_for(name));
    s.type("Anna");
    // Seeing the changed list proves that the load is over, so the directory made next appears
    // between load and save. Without this wait it could be met by the load, which fails in another
    // way.
    ASSERT_TRUE(s.wait_for("Added Anna to list" + screen({"Anna"})));
    ASSERT_EQ(mkdir(dir.file("storage.dat").c_str(), 0755), 0);
    testsupport::write_file(dir.file("storage.dat") + "/inside", "kept\n");
    s.type("x");
    testsupport::Result r = s.finish();
    std::map<std::string, std::string> left = testsupport::regular_files(dir.path());
    // The file inside the directory is not counted, so the one file here is the rescue file. The
    // assertion must stop the test when there is none, since begin() is dereferenced next.
    ASSERT_EQ(left.size(), 1u);
    const std::string& kept = left.begin()->first;
    EXPECT_TRUE(besidename(kept)) << kept;
    EXPECT_EQ(left.begin()->second, "Anna\n");
    // No list existed at the load, hence "was created" and not "changed".
    EXPECT_EQ(r.err,
              "tobrel: storage.dat was created while this session ran: the list is saved "
              "in " +
                  kept + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(testsupport::read_file(dir.file("storage.dat") + "/inside"), "kept\n");
}

TEST(Load, AListThatCannotBeReadIsNotReplaced)
{
    // Going on with what was read so far would save the list shortened.
    testsupport::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("storage.dat").c_str(), 0755), 0);
    testsupport::write_file(dir.file("storage.dat") + "/inside", "kept\n");
    testsupport::Result r =
        testsupport::run({.program = PROGRAM_PATH, .input = "a\nAnna\nx\n", .dir = dir.path()});
    // Not even the first menu is shown: the load fails before any command is read, though the
    // input holds a change that would otherwise be saved.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tobrel: cannot load storage.dat: Is a directory\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.files.empty());
    EXPECT_EQ(testsupport::read_file(dir.file("storage.dat") + "/inside"), "kept\n");
}

TEST(Save, ALinkIsSavedThrough)
{
    testsupport::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("lists").c_str(), 0755), 0);
    testsupport::write_file(dir.file("lists/names"), "Ben\n");
    // The target is relative to the folder that holds the link, so the save has to work in lists,
    // not in the current folder.
    ASSERT_EQ(symlink("lists/names", dir.file("storage.dat").c_str()), 0);
    testsupport::Result r =
        testsupport::run({.program = PROGRAM_PATH, .input = "a\nAnna\n1\nx\n", .dir = dir.path()});
    EXPECT_EQ(r.status, 0);
    // statusof uses lstat and so sees the link itself.
    EXPECT_TRUE(S_ISLNK(statusof(dir.file("storage.dat")).st_mode))
        << "the link was replaced by a file";
    EXPECT_EQ(testsupport::read_file(dir.file("lists/names")), "Anna\nBen\n");
    // A temporary file would be made beside the target, so this is where one left over would show.
    EXPECT_EQ(testsupport::regular_files(dir.file("lists")).size(), 1u);
}

// Writes to /dev/full fail with ENOSPC. The lost output costs the exit status, but not the user's
// change.
TEST(Output, AFullStandardOutputStillSaves)
{
    testsupport::Result r = testsupport::run(
        {.program = PROGRAM_PATH, .input = "a\nAnna\nx\n", .stdout_path = "/dev/full"});
    EXPECT_EQ(r.err, "tobrel: standard output: No space left on device\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.files, only("Anna\n"));
}

TEST(Memory, RunningOutWhileLoadingTouchesNothing)
{
    if (testsupport::under_memcheck())
        GTEST_SKIP() << "valgrind needs more address space than the limit allows";
    if (testsupport::address_sanitizer)
        GTEST_SKIP() << "the address sanitizer needs more address space than the limit allows";
    // Three million names need far more than 32 MiB of heap: 16 bytes of
    // element and 2 of name each.
    std::string names;
    // 3,000,000 names at 18 bytes are 54,000,000 bytes, against a limit of 33,554,432 that also
    // has to hold the program and its libraries.
    for (int i = 0; i < 3000000; i++)
        names += "n\n";
    testsupport::Result r =
        testsupport::run({.program = PROGRAM_PATH,
                          .input = "x\n",
                          .files = {{"storage.dat", names}},
                          .child_setup = [] {
                              rlimit limit{.rlim_cur = 32 << 20, .rlim_max = 32 << 20};
                              setrlimit(RLIMIT_AS, &limit);
                          }});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tobrel: cannot load storage.dat: Cannot allocate memory\n");
    EXPECT_EQ(r.status, 1);
    // Compared inside EXPECT_TRUE so that a failure does not print lists of six million bytes.
    EXPECT_TRUE(r.files == only(names)) << "storage.dat was changed, or a file made beside it";
}

// Output to a pipe is normally held back until a buffer fills, so a prompt arrives here only if it
// is flushed before the program waits for input. Each answer is typed only after its prompt was
// seen; a missing flush therefore fails a wait.
TEST(Session, EveryPromptIsVisibleThroughAPipe)
{
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("storage.dat"), "Ben\n");
    testsupport::Session s(PROGRAM_PATH, dir.path());

    ASSERT_TRUE(s.wait_for(screen({"Ben"})));
    // Nothing may follow the menu until something is typed.
    EXPECT_TRUE(s.stays_quiet(200ms));
    s.type("a");
    ASSERT_TRUE(s.wait_for(name));
    EXPECT_TRUE(s.stays_quiet(100ms));
    s.type("Anna");
    ASSERT_TRUE(s.wait_for(position));
    EXPECT_TRUE(s.stays_quiet(100ms));
    s.type("2");
    // Position 2 puts Anna after Ben, out of order, so that the sort below has something to
    // change.
    ASSERT_TRUE(s.wait_for(" --- Getting element 1 ---\n" + screen({"Ben", "Anna"})));
    s.type("s");
    ASSERT_TRUE(s.wait_for(screen({"Anna", "Ben"})));
    s.type("r");
    ASSERT_TRUE(s.wait_for(removal));
    s.type("1");
    ASSERT_TRUE(s.wait_for("Removing element 1 (start)" + screen({"Ben"})));
    EXPECT_TRUE(s.stays_quiet(100ms));
    s.type("x");
    testsupport::Result r = s.finish();
    // After x the program prints nothing more.
    EXPECT_EQ(s.unconsumed(), "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(testsupport::read_file(dir.file("storage.dat")), "Ben\n");
}
