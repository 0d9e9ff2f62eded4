// The runner itself, checked against programs every machine has.
#include "preload.hpp"
#include "process.hpp"
#include "session.hpp"
#include "strace.hpp"
#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;

TEST(Run, FeedsInputAndSeparatesTheStreams)
{
    // The length 4 is given because of the NUL in the middle: built from the literal alone, the
    // string would stop there and hold just "a". The same four bytes must come back, so neither
    // direction may treat the data as C strings.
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
    // The script uses relative names, so it works only if the program's working directory is the
    // one the files were placed in. The result holds the input file as well as the new one.
    Result r = run({.program = "/bin/sh",
                    .args = {"-c", "cat in.txt > out.txt"},
                    .files = {{"in.txt", "hello\n"}}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.files.at("out.txt"), "hello\n");
    EXPECT_EQ(r.files.at("in.txt"), "hello\n");
}

TEST(Run, KillsAHangingProgramAtTheTimeout)
{
    // The sleep would last 10 s, far beyond the 200 ms allowed, so the run can only end by the
    // timeout. There is no exit code then, and status is -1.
    Result r = run({.program = "/bin/sleep", .args = {"10"}, .timeout = 200ms});
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.status, -1);
}

TEST(Run, AppliesTheChildSetup)
{
    Result r = run({.program = "/bin/sh", .args = {"-c", "ulimit -f"}, .child_setup = [] {
                        // The limit is set in bytes, while the shell's ulimit -f reports blocks of
                        // 512 bytes: 1024 / 512 = 2. The shell sees it because resource limits
                        // survive exec.
                        rlimit limit{1024, 1024};
                        setrlimit(RLIMIT_FSIZE, &limit);
                    }});
    EXPECT_EQ(r.out, "2\n");
}

TEST(Run, StartsTheProgramAsAnOrdinaryUser)
{
    TempDir dir;
    // The folder belongs to whoever runs the test, so it is handed over first; otherwise touch
    // could not create its file there. Changing the owner takes root's rights.
    ASSERT_EQ(chown(dir.path().c_str(), nobody, nobody), 0);
    Result r = run({.program = "/bin/sh",
                    .args = {"-c", "id -u; id -g; id -G; touch mine"},
                    .dir = dir.path(),
                    .user = nobody});
    // One number from id -G means that no supplementary group of the calling process was left to
    // the program.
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
    // /bin/true would give 0 had it started, so 126 shows that the run stopped before the program.
    EXPECT_EQ(r.status, 126);
}

// A test binary may ignore SIGPIPE or SIGXFSZ for itself; the program must
// still meet them as a user's shell leaves them.
TEST(Run, TheChildGetsDefaultSignalDispositions)
{
    // Ignored signals stay ignored across exec, so without a reset in the child they would show up
    // in SigIgn. With SIGPIPE as 13 and SIGXFSZ as 25, bits 12 and 24 would be set and the mask
    // would end in 1001000 instead of zeros.
    auto old_xfsz = std::signal(SIGXFSZ, SIG_IGN);
    auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
    Result r = run({.program = "/bin/grep", .args = {"-E", "^Sig(Ign|Blk)", "/proc/self/status"}});
    // Dispositions belong to the whole process, so they are put back before the checks, for the
    // tests that follow.
    std::signal(SIGXFSZ, old_xfsz);
    std::signal(SIGPIPE, old_pipe);
    EXPECT_EQ(r.out, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST(Session, WaitsForEachPromptBeforeAnswering)
{
    TempDir dir;
    Session s("/bin/sh", dir.path());
    // The shell takes its script from the same input that read takes the name from. The answer may
    // therefore only be sent once the prompt is there, and the quiet spell after it shows the
    // shell waiting in read.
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
    // The shell does print "something", so output alone must not end the wait: it gives up after
    // 200 ms and returns false.
    EXPECT_FALSE(s.wait_for("other", 200ms));
}

// At a terminal the program is told it is one, and the terminal passes
// every byte as it is, both ways: a CR, Ctrl-C and DEL come back from cat
// unchanged, with no echo, no signal and no line end added.
TEST(Session, AtATerminalBytesPassAsTheyAre)
{
    TempDir dir;
    {
        Session tty("/usr/bin/tty", dir.path(), Session::AtTerminal{});
        EXPECT_TRUE(tty.wait_for("/dev/pts/")) << visible(tty.output());
    }
    Session cat("/bin/cat", dir.path(), Session::AtTerminal{});
    const std::string bytes = "a\r\n\x03\x7f\x1b[2J\n";
    cat.send(bytes);
    EXPECT_TRUE(cat.wait_for(bytes)) << visible(cat.output());
    // The wait only shows that the bytes arrived. Comparing the whole output also rules out extra
    // ones, such as an echoed copy in front or a CR put before the LF.
    EXPECT_EQ(cat.output(), bytes);
}

TEST(Run, FailsWhenMemcheckFindsAnError)
{
    if (!under_memcheck())
        GTEST_SKIP() << "only under CHAINWORK_MEMCHECK";
    // An error found by memcheck comes out of run as an exception, not as a status in the Result.
    EXPECT_THROW(run({.program = MEMCHECK_FAULT_PATH}), std::runtime_error);
}

TEST(Run, LeavesWhatItIsToldToOutsideMemcheck)
{
    if (!under_memcheck())
        GTEST_SKIP() << "only under CHAINWORK_MEMCHECK";
    EXPECT_NO_THROW(run({.program = MEMCHECK_FAULT_PATH, .memcheck = false}));
}

// valgrind killed at a timeout leaves its debugger's files behind, named
// by its process number; a later run given the same number, as another
// user, cannot make them again. Here a folder stands in their way, under
// the name valgrind would give them with no user or host in the
// environment.
TEST(Run, MemcheckNeedsNoFilesOfItsOwnBesideTheProgram)
{
    if (!under_memcheck())
        GTEST_SKIP() << "only under CHAINWORK_MEMCHECK";
    TempDir dir;
    const std::string& folder = dir.path();
    // The setup runs in the child, and exec keeps the process number, so getpid() here gives the
    // number valgrind will have. Worked out in the test itself, the name would carry the wrong
    // number.
    Result r = run({.program = "/bin/true", .child_setup = [&folder] {
                        ::setenv("TMPDIR", folder.c_str(), 1);
                        ::unsetenv("LOGNAME");
                        ::unsetenv("USER");
                        ::unsetenv("HOST");
                        std::string taken = folder + "/vgdb-pipe-shared-mem-vgdb-" +
                                            std::to_string(getpid()) + "-by-\?\?\?-on-\?\?\?";
                        (void)mkdir(taken.c_str(), 0700);
                    }});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(FailingAllocation, RefusesTheChosenRequestOfTheChosenSize)
{
    if (!preload_takes_effect())
        GTEST_SKIP() << "a preloaded allocator cannot take effect in this build";
    // The probe asks for 24, 3 times 8, 16, 24 and 24 aligned bytes.
    struct Case {
        std::size_t size;
        // Counted from 1 among the requests of that size, not among all requests.
        int at;
        std::string out;
    };
    // For size 24 the 16-byte request is passed over, so the third match is the probe's fourth
    // request and the null stands on the fourth line. The 3 times 8 counts as 24, which is why
    // size 8 never matches. Request 5 of size 24 does not exist, so nothing is refused.
    const Case cases[] = {
        {24, 1, "null\nok\nok\nok\nok\n"}, {24, 2, "ok\nnull\nok\nok\nok\n"},
        {24, 3, "ok\nok\nok\nnull\nok\n"}, {24, 4, "ok\nok\nok\nok\nnull\n"},
        {24, 5, "ok\nok\nok\nok\nok\n"},   {16, 1, "ok\nok\nnull\nok\nok\n"},
        {8, 1, "ok\nok\nok\nok\nok\n"},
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

// Armed by a file, every request counts, whatever its size, and none
// before the file is there.
TEST(FailingAllocation, CountsEveryRequestOnceArmed)
{
    if (!preload_takes_effect())
        GTEST_SKIP() << "a preloaded allocator cannot take effect in this build";
    TempDir dir;
    const std::string armed = dir.file("armed");
    // Number 1 would hit the very first request if counting had begun; with the file absent, all
    // five succeed and no ".refused" file appears.
    Result unarmed = run({.program = FAILALLOC_PROBE_PATH,
                          .child_setup = failing_allocation_after(FAILALLOC_PATH, armed, 1)});
    EXPECT_EQ(unarmed.out, "ok\nok\nok\nok\nok\n");
    EXPECT_FALSE(exists(armed + ".refused"));
    write_file(armed, "");
    // What the runtime asks for before main counts too, so the probe's
    // five requests are refused at five numbers in a row, one at a time.
    std::vector<std::string> outs;
    // How many requests come before main is not fixed, so a range is tried. With one such request,
    // numbers 2 to 6 would hit the probe and the other rounds would print five times ok.
    for (int at = 1; at <= 20; at++) {
        Result r = run({.program = FAILALLOC_PROBE_PATH,
                        .child_setup = failing_allocation_after(FAILALLOC_PATH, armed, at)});
        // Read and then removed in each round, so that the marker speaks for this round alone.
        bool refused = exists(armed + ".refused");
        (void)std::remove((armed + ".refused").c_str());
        if (r.out != "ok\nok\nok\nok\nok\n") {
            EXPECT_TRUE(refused) << "request " << at;
            outs.push_back(r.out);
        }
    }
    EXPECT_EQ(outs, (std::vector<std::string>{"null\nok\nok\nok\nok\n", "ok\nnull\nok\nok\nok\n",
                                              "ok\nok\nnull\nok\nok\n", "ok\nok\nok\nnull\nok\n",
                                              "ok\nok\nok\nok\nnull\n"}));
}

TEST(Visible, ShowsControlAndHighBytes)
{
    // The newline is shown as \n and also kept as a real line break; printable bytes stay as they
    // are.
    EXPECT_EQ(visible("a\033[0m\xA8\n"), "a\\x1B[0m\\xA8\\n\n");
}

namespace {

// PATH set for one test, and put back as it was.
class PathSetting {
public:
    explicit PathSetting(const std::string& path)
    {
        // The value must be copied before setenv, which may invalidate the pointer getenv
        // returned.
        const char* was = std::getenv("PATH");
        had_ = was != nullptr;
        if (had_)
            was_ = was;
        ::setenv("PATH", path.c_str(), 1);
    }
    ~PathSetting()
    {
        if (had_)
            ::setenv("PATH", was_.c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    PathSetting(const PathSetting&) = delete;
    PathSetting& operator=(const PathSetting&) = delete;

private:
    // Tells an unset PATH from an empty one, since was_ is empty for both and the destructor must
    // unset only the former.
    bool had_ = false;
    std::string was_;
};

// A call as one line, "pid name(first)", for comparing tables.
std::vector<std::string> shown(const std::vector<TracedCall>& calls)
{
    std::vector<std::string> lines;
    lines.reserve(calls.size());
    for (const TracedCall& call : calls)
        lines.push_back(std::to_string(call.pid) + " " + call.name + "(" + call.first + ")");
    return lines;
}

}  // namespace

TEST(StracePath, IsTheFirstProgramOfThatNameOnPath)
{
    TempDir plain;
    TempDir runnable;
    TempDir later;
    write_file(plain.file("strace"), "not a program\n");
    ASSERT_EQ(chmod(plain.file("strace").c_str(), 0644), 0);
    // Pointers, because a braced list of the folders themselves would need to copy them, and
    // TempDir cannot be copied.
    for (const TempDir* folder : {&runnable, &later}) {
        write_file(folder->file("strace"), "#!/bin/sh\n");
        ASSERT_EQ(chmod(folder->file("strace").c_str(), 0755), 0);
    }
    struct Case {
        std::string path;
        std::string found;
    };
    // The file without execute permission is passed over even when its folder comes first. The two
    // runnable ones swap places between the first cases, so the order of PATH must decide.
    const Case cases[] = {
        {plain.path() + ":" + runnable.path() + ":" + later.path(), runnable.file("strace")},
        {later.path() + ":" + runnable.path(), later.file("strace")},
        {plain.path(), ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("PATH=" + c.path);
        PathSetting setting(c.path);
        EXPECT_EQ(strace_path(), c.found);
    }
}

TEST(TracedCalls, TakesTheCallsOfALogWithOrWithoutProcessNumbers)
{
    struct Case {
        const char* what;
        std::string log;
        std::vector<std::string> calls;
    };
    // A first argument ends at the comma or the closing parenthesis, and is empty for getpid(). A
    // split call counts once, by its first half; "read(0" with neither mark after it is no call.
    const Case cases[] = {
        {"no process numbers",
         "read(0, \"x\\n\", 4096)                  = 2\n"
         "write(1, \"a, b\", 4)                    = 4\n"
         "exit_group(0)                           = ?\n"
         "+++ exited with 0 +++\n",
         {"0 read(0)", "0 write(1)", "0 exit_group(0)"}},
        {"process numbers of -f",
         "4711  openat(AT_FDCWD, \"storage.dat\", O_RDONLY) = 3\n"
         "4711  getpid()                         = 4711\n"
         "4712  fsync(4)                         = -1 EIO (Input/output error) (INJECTED)\n",
         {"4711 openat(AT_FDCWD)", "4711 getpid()", "4712 fsync(4)"}},
        {"a call split in two, and signals",
         "4711  read(0,  <unfinished ...>\n"
         "4712  --- SIGTERM {si_signo=SIGTERM, si_code=SI_USER} ---\n"
         "4711  <... read resumed>\"x\", 4096) = 1\n"
         "4712  +++ killed by SIGKILL +++\n",
         {"4711 read(0)"}},
        {"no calls", "", {}},
        {"a line cut off", "4711  read(0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown(traced_calls(c.log)), c.calls);
    }
    EXPECT_EQ(traced_calls("fsync(4) = 0\n").at(0).line, "fsync(4) = 0");
}

TEST(TracedRun, LogsTheCallsOfTheProgramAndLeavesItsStreamsAlone)
{
    std::string strace = strace_path();
    std::string reason = strace_unusable(strace);
    if (!reason.empty())
        GTEST_SKIP() << reason;
    TempDir logs;
    Result r = run(traced_run(strace, logs.file("log"), {"-e", "trace=read,write"},
                              {.program = "/bin/cat", .input = "Anna\n"}));
    EXPECT_EQ(r.out, "Anna\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> calls;
    // Reads on other descriptors, such as the dynamic loader's while it loads libraries, are left
    // out, as they differ between systems.
    for (const TracedCall& call : traced_calls(read_file(logs.file("log"))))
        if (call.first == "0" || call.first == "1")
            calls.push_back(call.name + "(" + call.first + ")");
    // The second read is the one that returns 0 at the end of the input and lets cat finish.
    EXPECT_EQ(calls, (std::vector<std::string>{"read(0)", "write(1)", "read(0)"}));
}
