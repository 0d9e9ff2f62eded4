// The runner itself, checked against programs every machine has.
#include "preload.hpp"
#include "process.hpp"
#include "session.hpp"
#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;

TEST(Run, FeedsInputAndSeparatesTheStreams)
{
    Result r = run({.program = "/bin/sh",
                    .args = {"-c", "cat; echo oops >&2; exit 3"},
                    .input = std::string("a\0b\n", 4)});
    EXPECT_EQ(r.out, std::string("a\0b\n", 4));
    EXPECT_EQ(r.err, "oops\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(r.timed_out);
}

TEST(Run, PlacesFilesAndReturnsWhatWasLeft)
{
    Result r = run({.program = "/bin/sh",
                    .args = {"-c", "cat in.txt > out.txt"},
                    .files = {{"in.txt", "hello\n"}}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.files.at("out.txt"), "hello\n");
    EXPECT_EQ(r.files.at("in.txt"), "hello\n");
}

TEST(Run, KillsAHangingProgramAtTheTimeout)
{
    Result r = run({.program = "/bin/sleep", .args = {"10"}, .timeout = 200ms});
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.status, -1);
}

TEST(Run, AppliesTheChildSetup)
{
    Result r = run({.program = "/bin/sh", .args = {"-c", "ulimit -f"}, .child_setup = [] {
                        rlimit limit{1024, 1024};
                        setrlimit(RLIMIT_FSIZE, &limit);
                    }});
    EXPECT_EQ(r.out, "2\n");
}

TEST(Run, StartsTheProgramAsAnOrdinaryUser)
{
    TempDir dir;
    ASSERT_EQ(chown(dir.path().c_str(), nobody, nobody), 0);
    Result r = run({.program = "/bin/sh",
                    .args = {"-c", "id -u; id -g; id -G; touch mine"},
                    .dir = dir.path(),
                    .user = nobody});
    EXPECT_EQ(r.out, "65534\n65534\n65534\n");
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat status {};
    ASSERT_EQ(stat(dir.file("mine").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534U);
}

TEST(Run, AFolderTheUserMayNotEnterIsNotEntered)
{
    TempDir dir;  // root's, mode 0700
    Result r = run({.program = "/bin/true", .dir = dir.path(), .user = nobody});
    EXPECT_EQ(r.status, 126);
}

// A test binary may ignore SIGPIPE or SIGXFSZ for itself; the program must
// still meet them as a user's shell leaves them.
TEST(Run, TheChildGetsDefaultSignalDispositions)
{
    auto old_xfsz = std::signal(SIGXFSZ, SIG_IGN);
    auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
    Result r = run({.program = "/bin/grep", .args = {"-E", "^Sig(Ign|Blk)", "/proc/self/status"}});
    std::signal(SIGXFSZ, old_xfsz);
    std::signal(SIGPIPE, old_pipe);
    EXPECT_EQ(r.out, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST(Session, WaitsForEachPromptBeforeAnswering)
{
    TempDir dir;
    Session s("/bin/sh", dir.path());
    s.type("printf 'name? '; read n; printf 'hi %s\\n' \"$n\"");
    ASSERT_TRUE(s.wait_for("name? "));
    EXPECT_TRUE(s.stays_quiet(100ms));
    s.type("Anna");
    ASSERT_TRUE(s.wait_for("hi Anna\n"));
    Result r = s.finish();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "name? hi Anna\n");
}

TEST(Session, ReportsTextThatNeverComes)
{
    TempDir dir;
    Session s("/bin/sh", dir.path());
    s.type("echo something");
    EXPECT_FALSE(s.wait_for("other", 200ms));
}

TEST(Run, FailsWhenMemcheckFindsAnError)
{
    if (!under_memcheck())
        GTEST_SKIP() << "only under CHAINWORK_MEMCHECK";
    EXPECT_THROW(run({.program = MEMCHECK_FAULT_PATH}), std::runtime_error);
}

TEST(FailingAllocation, RefusesTheChosenRequestOfTheChosenSize)
{
    if (!preload_takes_effect())
        GTEST_SKIP() << "a preloaded allocator cannot take effect in this build";
    // The probe asks for 24, 3 times 8, 16 and 24 bytes.
    struct Case {
        std::size_t size;
        int at;
        std::string out;
    };
    const Case cases[] = {
        {24, 1, "null\nok\nok\nok\n"}, {24, 2, "ok\nnull\nok\nok\n"}, {24, 3, "ok\nok\nok\nnull\n"},
        {24, 4, "ok\nok\nok\nok\n"},   {16, 1, "ok\nok\nnull\nok\n"}, {8, 1, "ok\nok\nok\nok\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.size) + " bytes, request " + std::to_string(k.at));
        Result r = run({.program = FAILALLOC_PROBE_PATH,
                        .child_setup = failing_allocation(FAILALLOC_PATH, k.size, k.at)});
        EXPECT_EQ(r.out, k.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Visible, ShowsControlAndHighBytes)
{
    EXPECT_EQ(visible("a\033[0m\xA8\n"), "a\\x1B[0m\\xA8\\n\n");
}
