// How a session ends besides X and the end of input: a reader that goes
// away, a hang-up or SIGTERM, Ctrl-C, standard input that cannot be read,
// and a second session on the same list, which waits its turn.
#include "dialogues.hpp"
#include "process.hpp"
#include "screens.hpp"
#include "session.hpp"
#include "strace.hpp"
#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using dialogues::only;
using namespace screens;
using namespace std::chrono_literals;

namespace {

using dialogues::waitingnote;
const std::string& waiting = waitingnote;

// Types an add of the name at the position, as three answers.
void add(const testsupport::Session& session, const std::string& name, const std::string& where)
{
    session.type("a");
    session.type(name);
    session.type(where);
}

}  // namespace

TEST(Output, AReaderThatGoesAwayStillGetsTheListSaved)
{
    testsupport::TempDir dir;
    testsupport::Session s(PROGRAM_PATH, dir.path());
    ASSERT_TRUE(s.wait_for(choice));
    s.close_output();
    s.type("a");
    s.type("Anna");
    s.type("x");
    testsupport::Result r = s.finish();
    EXPECT_EQ(r.signal, 0) << "killed by signal " << r.signal;
    EXPECT_EQ(r.err, "tobrel: standard output: Broken pipe\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(testsupport::regular_files(dir.path()), only("Anna\n"));
}

// A hang-up or SIGTERM ends the session as the end of input does, saving
// the list, at whichever prompt it comes; Ctrl-C leaves without saving.
TEST(Signals, EndTheSessionWithOrWithoutTheSave)
{
    struct Case {
        const char* what;
        int signal;
        std::string waitingat;  // the prompt the signal comes at
        std::string typed;      // typed there before the signal
        int killedby;           // the signal that ended tobrel, or 0
        std::string saved;
    };
    const Case cases[] = {
        {"a hang-up at the menu", SIGHUP, choice, "", 0, "Anna\nBen\n"},
        {"SIGTERM at the menu", SIGTERM, choice, "", 0, "Anna\nBen\n"},
        {"SIGTERM at the name prompt", SIGTERM, name, "a", 0, "Anna\nBen\n"},
        {"a hang-up at the position prompt", SIGHUP, position, "a\nCarl", 0, "Anna\nBen\n"},
        {"Ctrl-C at the menu", SIGINT, choice, "", SIGINT, "Ben\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        testsupport::write_file(dir.file("storage.dat"), "Ben\n");
        testsupport::Session s(PROGRAM_PATH, dir.path());
        ASSERT_TRUE(s.wait_for(choice));
        add(s, "Anna", "1");
        ASSERT_TRUE(s.wait_for(screen({"Anna", "Ben"})));
        if (!c.typed.empty()) {
            s.type(c.typed);
            ASSERT_TRUE(s.wait_for(c.waitingat));
        }
        ASSERT_TRUE(s.stays_quiet(50ms));
        s.signal(c.signal);
        // With its input still open: the signal itself ends the read.
        EXPECT_TRUE(s.ends_within(2s));
        testsupport::Result r = s.finish();
        EXPECT_EQ(r.signal, c.killedby);
        if (c.killedby == 0) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(s.unconsumed(), "") << "the session went on after the signal";
        }
        EXPECT_EQ(testsupport::regular_files(dir.path()), only(c.saved));
    }
}

// A reader that stops reading holds a write for ever; SIGTERM still ends
// the session and saves, dropping the rest of the output.
TEST(Signals, EndTheSessionWhileOutputIsBlocked)
{
    testsupport::TempDir dir;
    std::string names;
    for (int i = 30000; i > 0; i--)
        names += "name" + std::to_string(i) + "\n";
    testsupport::write_file(dir.file("storage.dat"), names);
    testsupport::Session s(PROGRAM_PATH, dir.path());
    ASSERT_TRUE(s.wait_for(choice, 20s));
    // The next screen is far more than a pipe holds, and nobody reads it.
    s.type("s");
    std::this_thread::sleep_for(300ms);
    s.signal(SIGTERM);
    EXPECT_TRUE(s.ends_within(5s)) << "still blocked in its write";
    testsupport::Result r = s.finish();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string saved = testsupport::read_file(dir.file("storage.dat"));
    const std::string first = "name1\nname10\nname100\nname1000\n";
    EXPECT_EQ(saved.substr(0, first.size()), first);
    EXPECT_EQ(saved.size(), names.size());
}

// A hang-up ignored by whoever started the session, as nohup does, stays
// ignored.
TEST(Signals, AHangUpIgnoredAtTheStartStaysIgnored)
{
    testsupport::TempDir dir;
    testsupport::Session s(PROGRAM_PATH, dir.path(), -1, [] { (void)signal(SIGHUP, SIG_IGN); });
    ASSERT_TRUE(s.wait_for(choice));
    s.type("a");
    s.type("Anna");
    ASSERT_TRUE(s.wait_for(screen({"Anna"})));
    ASSERT_TRUE(s.stays_quiet(50ms));
    s.signal(SIGHUP);
    EXPECT_TRUE(s.stays_quiet(200ms)) << "the hang-up ended the session";
    add(s, "Ben", "2");
    ASSERT_TRUE(s.wait_for(screen({"Anna", "Ben"})));
    s.type("x");
    testsupport::Result r = s.finish();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(testsupport::regular_files(dir.path()), only("Anna\nBen\n"));
}

TEST(Input, AReadErrorEndsTheSessionThenSaysSo)
{
    struct Case {
        const char* what;
        void (*setup)();
        std::string reason;
    };
    const Case cases[] = {
        {"standard input closed", [] { close(0); }, "Bad file descriptor"},
        {"standard input a folder",
         [] {
             int fd = open(".", O_RDONLY | O_DIRECTORY);
             dup2(fd, 0);
             close(fd);
         },
         "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::Result r = testsupport::run({.program = PROGRAM_PATH, .child_setup = c.setup});
        EXPECT_EQ(r.out, screen({}));
        EXPECT_EQ(r.err, "tobrel: standard input: " + c.reason + "\n");
        EXPECT_EQ(r.status, 1);
        // Nothing changed, so nothing was made.
        EXPECT_TRUE(r.files.empty());
    }
}

TEST(TwoSessions, TheSecondWaitsForTheFirstAndBothEditsAreKept)
{
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("storage.dat"), "Carl\n");
    testsupport::Session first(PROGRAM_PATH, dir.path());
    ASSERT_TRUE(first.wait_for(screen({"Carl"})));
    testsupport::Session second(PROGRAM_PATH, dir.path());
    // The second says it waits, and shows nothing while the first has the
    // list.
    ASSERT_TRUE(second.wait_for_error(waiting));
    EXPECT_TRUE(second.stays_quiet(200ms));
    add(first, "Anna", "1");
    ASSERT_TRUE(first.wait_for(screen({"Anna", "Carl"})));
    EXPECT_TRUE(second.stays_quiet(100ms));
    first.type("x");
    testsupport::Result one = first.finish();
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.err, "");

    // Then it loads what the first saved.
    ASSERT_TRUE(second.wait_for(screen({"Anna", "Carl"})));
    add(second, "Ben", "2");
    ASSERT_TRUE(second.wait_for(screen({"Anna", "Ben", "Carl"})));
    second.type("x");
    testsupport::Result two = second.finish();
    EXPECT_EQ(two.status, 0);
    EXPECT_EQ(two.err, waiting);
    EXPECT_EQ(testsupport::regular_files(dir.path()), only("Anna\nBen\nCarl\n"));
}

// Only another writer makes a session wait: a lock that fails for another
// reason (a file system without locks) leaves the list unlocked, which the
// session says before the first menu; the save asks for the lock again.
TEST(TwoSessions, ALockThatFailsIsNoOtherHolder)
{
    const std::string strace = testsupport::strace_path();
    if (std::string reason = testsupport::strace_unusable(strace); !reason.empty())
        GTEST_SKIP() << reason;
    // The run's strace log, its status and the list it left.
    struct Traced {
        testsupport::Result result;
        std::string log;
        std::string saved;
    };
    auto traced = [&strace](const std::string& inject) {
        testsupport::TempDir dir;
        testsupport::TempDir logs;
        testsupport::write_file(dir.file("storage.dat"), "Carl\n");
        std::vector<std::string> options = {"-e", "trace=fcntl"};
        if (!inject.empty())
            options.insert(options.end(), {"-e", inject});
        testsupport::Result r = testsupport::run(testsupport::traced_run(
            strace, logs.file("log"), options,
            {.program = PROGRAM_PATH, .input = "a\nAnna\n1\nx\n", .dir = dir.path()}));
        return Traced{r, testsupport::read_file(logs.file("log")),
                      testsupport::read_file(dir.file("storage.dat"))};
    };
    // Which fcntl call takes the lock.
    Traced plain = traced("");
    int when = 0;
    bool found = false;
    for (const testsupport::TracedCall& call : testsupport::traced_calls(plain.log)) {
        if (found)
            break;
        when++;
        found = call.line.find("F_OFD_SETLK,") != std::string::npos;
    }
    ASSERT_TRUE(found) << plain.log;
    EXPECT_EQ(plain.saved, "Anna\nCarl\n");

    Traced failed = traced("inject=fcntl:error=ENOLCK:when=" + std::to_string(when));
    EXPECT_NE(failed.log.find("F_OFD_SETLK, {l_type=F_WRLCK"), std::string::npos) << failed.log;
    EXPECT_NE(failed.log.find("ENOLCK (No locks available) (INJECTED)"), std::string::npos)
        << failed.log;
    EXPECT_EQ(failed.result.err,
              "tobrel: storage.dat cannot be locked: No locks available; "
              "sessions at once are not kept apart on this list\n");
    EXPECT_EQ(failed.result.status, 0);
    EXPECT_EQ(failed.saved, "Anna\nCarl\n");
}

TEST(TwoSessions, AHolderKilledOutrightFreesTheWaiter)
{
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("storage.dat"), "Carl\n");
    testsupport::Session first(PROGRAM_PATH, dir.path());
    ASSERT_TRUE(first.wait_for(screen({"Carl"})));
    add(first, "Anna", "1");
    ASSERT_TRUE(first.wait_for(screen({"Anna", "Carl"})));
    testsupport::Session second(PROGRAM_PATH, dir.path());
    ASSERT_TRUE(second.wait_for_error(waiting));
    EXPECT_TRUE(second.stays_quiet(100ms));
    first.signal(SIGKILL);
    EXPECT_EQ(first.finish().signal, SIGKILL);

    ASSERT_TRUE(second.wait_for(screen({"Carl"})));
    second.type("x");
    testsupport::Result two = second.finish();
    EXPECT_EQ(two.status, 0);
    EXPECT_EQ(two.err, waiting);
    EXPECT_EQ(testsupport::regular_files(dir.path()), only("Carl\n"));
}

// What the wait for another session's lock says holds: Ctrl-C leaves it,
// and nothing is changed.
TEST(TwoSessions, CtrlCLeavesTheWaitWithNothingChanged)
{
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("storage.dat"), "Carl\n");
    testsupport::Session first(PROGRAM_PATH, dir.path());
    ASSERT_TRUE(first.wait_for(screen({"Carl"})));
    add(first, "Anna", "1");
    ASSERT_TRUE(first.wait_for(screen({"Anna", "Carl"})));
    testsupport::Session second(PROGRAM_PATH, dir.path());
    ASSERT_TRUE(second.wait_for_error(waiting));
    second.signal(SIGINT);
    testsupport::Result two = second.finish();
    EXPECT_EQ(two.signal, SIGINT);
    EXPECT_EQ(two.out, "");
    EXPECT_EQ(two.err, waiting);
    EXPECT_EQ(testsupport::regular_files(dir.path()), only("Carl\n"));
    first.type("x");
    testsupport::Result one = first.finish();
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(testsupport::regular_files(dir.path()), only("Anna\nCarl\n"));
}

namespace {

// The fcntl of the process that takes the lock on the list, counted as
// strace counts for when=N; 0 when none does.
int lockcall(const std::string& strace)
{
    testsupport::TempDir dir;
    testsupport::TempDir logs;
    testsupport::write_file(dir.file("storage.dat"), "Anna\n");
    testsupport::run(
        testsupport::traced_run(strace, logs.file("log"), {"-e", "trace=fcntl"},
                                {.program = PROGRAM_PATH, .input = "x\n", .dir = dir.path()}));
    int when = 0;
    for (const testsupport::TracedCall& call :
         testsupport::traced_calls(testsupport::read_file(logs.file("log")))) {
        when++;
        if (call.line.find("F_OFD_SETLK, {l_type=F_WRLCK") != std::string::npos)
            return when;
    }
    return 0;
}

// A session's names after the race: in the list, with status 0 and no
// message, or in the rescue file its message names, with status 1.
void expectkept(const char* who, const testsupport::Result& r, const std::string& names,
                const testsupport::TempDir& dir)
{
    SCOPED_TRACE(who);
    std::string rescue = dialogues::rescuein(r.err);
    if (rescue.empty()) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(testsupport::read_file(dir.file("storage.dat")), names)
            << "the names are lost, status " << r.status << ", " << r.err;
        return;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(testsupport::read_file(dir.file(rescue)), names);
}

}  // namespace

// Two sessions on a list that neither could lock at the load, the second
// held by strace where its save replaces or overwrites the list while the
// first saves: neither session's names are lost.
TEST(TwoSessions, UnlockedSessionsThatSaveAtOnceLoseNoNames)
{
    const std::string strace = testsupport::strace_path();
    if (std::string reason = testsupport::strace_unusable(strace); !reason.empty())
        GTEST_SKIP() << reason;
    const int lock = lockcall(strace);
    ASSERT_GT(lock, 0) << "the load takes no lock";
    struct Case {
        const char* what;
        // A reader holds the list locked throughout; otherwise the first
        // session's lock fails with ENOLCK, and the second has the lock.
        bool reader;
        bool inplace;  // storage.dat has a second link, copy.dat
    };
    const Case cases[] = {
        {"a reader's lock, the rename save", true, false},
        {"a reader's lock, the save in place", true, true},
        {"no lock for the first, the rename save", false, false},
        {"no lock for the first, the save in place", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        testsupport::write_file(dir.file("storage.dat"), "Anna\n");
        if (c.inplace) {
            ASSERT_EQ(link(dir.file("storage.dat").c_str(), dir.file("copy.dat").c_str()), 0);
        }
        int reader = -1;
        if (c.reader) {
            reader = open(dir.file("storage.dat").c_str(), O_RDONLY);
            struct flock whole {};
            whole.l_type = F_RDLCK;
            whole.l_whence = SEEK_SET;
            ASSERT_EQ(fcntl(reader, F_OFD_SETLK, &whole), 0);
        }
        std::unique_ptr<testsupport::Session> plain;
        std::unique_ptr<testsupport::HeldSession> unlocked;
        if (c.reader)
            plain = std::make_unique<testsupport::Session>(PROGRAM_PATH, dir.path());
        else
            unlocked = std::make_unique<testsupport::HeldSession>(strace, PROGRAM_PATH, dir.path(),
                                                                  "fcntl:error=ENOLCK:when=" +
                                                                      std::to_string(lock));
        testsupport::Session& first = c.reader ? *plain : unlocked->session();
        ASSERT_TRUE(first.wait_for(screen({"Anna"}), 10s));
        testsupport::HeldSession held(strace, PROGRAM_PATH, dir.path(),
                                      std::string(c.inplace ? "fallocate" : "renameat,renameat2") +
                                          ":delay_enter=3000000:when=1");
        testsupport::Session& second = held.session();
        ASSERT_TRUE(second.wait_for(screen({"Anna"}), 10s));
        add(first, "Ben", "2");
        ASSERT_TRUE(first.wait_for(screen({"Anna", "Ben"})));
        add(second, "Carl", "2");
        ASSERT_TRUE(second.wait_for(screen({"Anna", "Carl"})));
        second.type("x");
        // A save that takes another way is never held there.
        (void)held.heldat({SYS_renameat, SYS_renameat2, SYS_fallocate});
        first.type("x");
        testsupport::Result one = first.finish(20s);
        testsupport::Result two = second.finish(20s);
        if (reader >= 0)
            close(reader);
        expectkept("the first session", one, "Anna\nBen\n", dir);
        expectkept("the second session", two, "Anna\nCarl\n", dir);
        if (c.inplace) {
            EXPECT_EQ(testsupport::read_file(dir.file("copy.dat")),
                      testsupport::read_file(dir.file("storage.dat")));
        }
    }
}

// Seven or eight descriptors in all: what the load could open, the save
// has too, so the names reach the list or a rescue file whichever way the
// session ends.
TEST(Descriptors, SevenOrEightInAllStillKeepTheNames)
{
    if (testsupport::under_memcheck())
        GTEST_SKIP() << "valgrind needs descriptors of its own";
    for (rlim_t limit : {rlim_t{7}, rlim_t{8}})
        for (int ending : {0, SIGTERM}) {
            SCOPED_TRACE("ulimit -n " + std::to_string(limit) +
                         (ending == 0 ? ", X" : ", SIGTERM at the menu"));
            testsupport::TempDir dir;
            testsupport::write_file(dir.file("storage.dat"), "Ben\n");
            testsupport::Session s(PROGRAM_PATH, dir.path(), -1, [limit] {
                rlimit descriptors{.rlim_cur = limit, .rlim_max = limit};
                if (setrlimit(RLIMIT_NOFILE, &descriptors) != 0)
                    _exit(125);
            });
            ASSERT_TRUE(s.wait_for(screen({"Ben"})));
            add(s, "Anna", "1");
            ASSERT_TRUE(s.wait_for(screen({"Anna", "Ben"})));
            if (ending == 0)
                s.type("x");
            else
                s.signal(ending);
            EXPECT_TRUE(s.ends_within(5s));
            testsupport::Result r = s.finish();
            EXPECT_EQ(r.signal, 0) << "ended by the signal, unsaved";
            std::map<std::string, std::string> files = testsupport::regular_files(dir.path());
            std::string rescue = dialogues::rescuein(r.err);
            if (rescue.empty()) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(files, only("Anna\nBen\n"));
                continue;
            }
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(files[rescue], "Anna\nBen\n");
            EXPECT_EQ(files["storage.dat"], "Ben\n");
            EXPECT_EQ(files.size(), 2u);
        }
}

// With no list, the load holds a descriptor for the save's new file: where
// it cannot have one, it says before the first menu that changes cannot be
// saved; where it can, the new list is made.
TEST(Descriptors, AFirstListHasTheDescriptorItsSaveNeedsOrIsWarned)
{
    if (testsupport::under_memcheck())
        GTEST_SKIP() << "valgrind needs descriptors of its own";
    struct Case {
        rlim_t limit;
        std::string err;
        int status;
        std::map<std::string, std::string> files;
    };
    const std::string toomany = "Too many open files";
    const Case cases[] = {
        {5,
         "tobrel: storage.dat cannot be written: " + toomany +
             "; changes cannot be saved\ntobrel: cannot save storage.dat: " + toomany +
             "; the list could not be kept: " + toomany + "\n",
         1,
         {}},
        {6, "", 0, only("Anna\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ulimit -n " + std::to_string(c.limit));
        testsupport::TempDir dir;
        const rlim_t limit = c.limit;
        testsupport::Result r =
            testsupport::run({.program = PROGRAM_PATH,
                              .input = "a\nAnna\nx\n",
                              .dir = dir.path(),
                              .child_setup = [limit] {
                                  rlimit descriptors{.rlim_cur = limit, .rlim_max = limit};
                                  if (setrlimit(RLIMIT_NOFILE, &descriptors) != 0)
                                      _exit(125);
                              }});
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.files, c.files);
    }
}

// A program that reads the list under a read lock keeps the session from
// the lock: the load says so, and the save asks again, saying that it
// waits a few seconds, and saves by the exchange all the same.
TEST(TwoSessions, AReadersLockIsSaidAtTheLoadAndWaitedForAtTheSave)
{
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("storage.dat"), "Carl\n");
    int reader = open(dir.file("storage.dat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    struct flock shared {};
    shared.l_type = F_RDLCK;
    shared.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(reader, F_OFD_SETLK, &shared), 0);
    testsupport::Session s(PROGRAM_PATH, dir.path());
    ASSERT_TRUE(s.wait_for(screen({"Carl"})));
    add(s, "Anna", "1");
    ASSERT_TRUE(s.wait_for(screen({"Anna", "Carl"})));
    s.type("x");
    testsupport::Result r = s.finish();
    close(reader);
    EXPECT_EQ(r.err,
              "tobrel: storage.dat cannot be locked: another program holds a read lock on "
              "it; sessions at once are not kept apart on this list\n"
              "tobrel: storage.dat is read by another program; waiting a few seconds for "
              "it to finish\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(testsupport::regular_files(dir.path()), only("Anna\nCarl\n"));
}
