// What the menu does when its output or its memory fails it for a while:
// a standard output that refuses writes and then takes them again, a sort
// without memory on a list whose lines the save would rewrite, and SIGTERM
// while a screen or a prompt is held up with answers already read.
#include "dialogues.hpp"
#include "preload.hpp"
#include "process.hpp"
#include "sanitizer.hpp"
#include "screens.hpp"
#include "session.hpp"
#include "strace.hpp"
#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using dialogues::only;
using namespace screens;
using namespace std::chrono_literals;

namespace {

// count lines "name00000" and up, each with its LF.
std::string names(int count)
{
    std::string list;
    char line[32];
    for (int i = 0; i < count; i++)
        list.append(line,
                    static_cast<std::size_t>(std::snprintf(line, sizeof line, "name%05d\n", i)));
    return list;
}

// The process that runs in dir, found by its working directory, as ps(1)
// would; -1 when there is none.
int processin(const std::string& dir)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        int pid = -1;
        auto [end, failed] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (failed != std::errc{} || end != name.data() + name.size())
            continue;
        std::filesystem::path cwd = std::filesystem::read_symlink(entry.path() / "cwd", error);
        if (!error && cwd == dir)
            return pid;
    }
    return -1;
}

// Waits until the process sleeps in the kernel function whose name ends in
// what, such as "pipe_write" for a write to a full pipe; false at the
// timeout.
bool sleepsin(int pid, const std::string& what, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::string wchan;
        try {
            wchan = testsupport::read_file("/proc/" + std::to_string(pid) + "/wchan");
        } catch (const std::exception&) {
            return false;
        }
        if (wchan.ends_with(what))
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Waits until the process is stopped in a write of length bytes, as
// /proc's syscall file tells: the call's number, then its arguments in
// hex. strace stops it briefly at every write it traces, so a write seen
// there is the held one only by its length. False at the timeout.
bool heldinwrite(int pid, std::size_t length, std::chrono::milliseconds timeout)
{
    const std::string file = "/proc/" + std::to_string(pid) + "/syscall";
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::istringstream call(testsupport::read_file(file));
        long number = -1;
        unsigned long fd = 0, buffer = 0, count = 0;
        call >> number >> std::hex >> fd >> buffer >> count;
        if (call && number == SYS_write && fd == 1 && count == length)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

}  // namespace

// A standard output that refuses writes once (a non-blocking pipe that a
// reader let fill) and takes them again once drained: the later screens
// and the save succeed, and the message still names why the first screen
// was lost, never "Success" or a reason made up for it.
TEST(MenuOutput, ARefusedWriteIsReportedByItsOwnReasonAfterTheOutputDrains)
{
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("storage.dat"), dialogues::annaben);
    testsupport::Session s(PROGRAM_PATH, dir.path(), -1, [] {
        (void)fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
        const std::string filler(4096, '.');
        while (write(1, filler.data(), filler.size()) > 0) {
        }
    });
    int pid = -1;
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         pid < 0 && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(10ms))
        pid = processin(dir.path());
    ASSERT_GT(pid, 0) << "tobrel not found running";
    // Waiting for its command: the first screen met the full pipe.
    ASSERT_TRUE(sleepsin(pid, "pipe_read", testsupport::scaled(10s)));
    while (!s.stays_quiet(200ms)) {
    }
    // Drained, the pipe takes the next screens whole.
    s.type("a");
    s.type("Zed");
    s.type("1");
    ASSERT_TRUE(s.wait_for(screen({"Zed", "Anna", "Ben"}), testsupport::scaled(5s)));
    s.type("x");
    testsupport::Result r = s.finish();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.err, "tobrel: standard output: Resource temporarily unavailable\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(testsupport::regular_files(dir.path()), only("Zed\nAnna\nBen\n"));
}

// A sort abandoned for want of memory changes nothing, so nothing is
// saved: a list of CR LF lines, which a save would write back with LF
// alone, keeps its bytes and its time of change.
TEST(MenuMemory, ASortWithoutMemoryLeavesACrLfListUntouched)
{
    if (!testsupport::preload_takes_effect() || testsupport::address_sanitizer)
        GTEST_SKIP() << "a preloaded allocator takes no effect on new in this build";
    // 1237 names in reverse order, so that the sort has work to do; it asks
    // for 32 bytes a name and a block's 64 bytes more at once, a size
    // nothing else asks for here.
    const int count = 1237;
    std::string stored;
    for (int i = count; i > 0; i--) {
        stored += 'n';
        stored += std::to_string(i);
        stored += "\r\n";
    }
    testsupport::TempDir dir;
    const std::string list = dir.file("storage.dat");
    testsupport::write_file(list, stored);
    // A time of change long past, so that any write shows.
    const timespec past[2] = {{.tv_sec = 1000000000, .tv_nsec = 0},
                              {.tv_sec = 1000000000, .tv_nsec = 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, list.c_str(), past, 0), 0);

    testsupport::Result r = testsupport::run(
        {.program = PROGRAM_PATH,
         .input = "s\nx\n",
         .dir = dir.path(),
         .child_setup = testsupport::failing_allocation(FAILALLOC_PATH, count * 32 + 64, 1),
         .timeout = 10s});
    EXPECT_EQ(r.err, "tobrel: cannot sort: Cannot allocate memory\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(testsupport::regular_files(dir.path()) == only(stored))
        << "storage.dat was written";
    struct stat after = dialogues::statusof(list);
    EXPECT_EQ(after.st_mtim.tv_sec, past[1].tv_sec) << "storage.dat was written";
    EXPECT_EQ(after.st_mtim.tv_nsec, past[1].tv_nsec) << "storage.dat was written";
}

// SIGTERM ends the session as the end of input does, also while a screen
// waits for a reader that stopped reading: the commands typed ahead, which
// tobrel had read before the screen held it up, are not carried out.
TEST(MenuSignals, SigtermWhileAScreenIsHeldUpCarriesOutNoCommandTypedAhead)
{
    testsupport::TempDir dir;
    // A screen of this list is more than a pipe holds.
    const std::string stored = names(10000);
    testsupport::write_file(dir.file("storage.dat"), stored);
    testsupport::Session s(PROGRAM_PATH, dir.path());
    ASSERT_TRUE(s.wait_for(choice, testsupport::scaled(20s)));
    int pid = processin(dir.path());
    ASSERT_GT(pid, 0) << "tobrel not found running";
    // One write, read at once: Zed is added, and the next screen, which
    // nobody reads, holds tobrel up with Yann's add and the X read.
    s.send("a\nZed\n1\na\nYann\n1\nx\n");
    ASSERT_TRUE(sleepsin(pid, "pipe_write", testsupport::scaled(10s)))
        << "the screen after the add did not hold tobrel up";
    s.signal(SIGTERM);
    EXPECT_TRUE(s.ends_within(testsupport::scaled(5s))) << "still held up in its write";
    testsupport::Result r = s.finish();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(testsupport::regular_files(dir.path()) == only("Zed\n" + stored))
        << "storage.dat does not hold the list with Zed alone added:\n"
        << testsupport::read_file(dir.file("storage.dat")).substr(0, 40);
}

// The same at the prompts of an add: a SIGTERM that comes while the name's
// or the position's prompt is being written takes no answer typed ahead.
// strace holds that write, the second or third of the session, at its
// entry, so that the answers typed ahead are already read; the signal
// goes to tobrel itself.
TEST(MenuSignals, SigtermAtAPromptTakesNoAnswerTypedAhead)
{
    const std::string strace = testsupport::strace_path();
    if (std::string reason = testsupport::strace_unusable(strace); !reason.empty())
        GTEST_SKIP() << reason;
    const struct {
        const char* prompt;
        const char* held;  // the write that shows it
        std::size_t length;
    } prompts[] = {
        {"the name's", "write:delay_enter=3000000:when=2", name.size()},
        {"the position's", "write:delay_enter=3000000:when=3", position.size()},
    };
    for (const auto& c : prompts) {
        SCOPED_TRACE(c.prompt);
        testsupport::TempDir dir;
        testsupport::write_file(dir.file("storage.dat"), "Anna\n");
        testsupport::HeldSession held(strace, PROGRAM_PATH, dir.path(), c.held);
        ASSERT_TRUE(held.session().wait_for(choice, testsupport::scaled(20s)));
        held.session().send("a\nZed\n1\nx\n");
        ASSERT_TRUE(held.heldat(SYS_write));
        ASSERT_TRUE(heldinwrite(held.pid(), c.length, testsupport::scaled(2s)))
            << "tobrel is not held at the prompt";
        ASSERT_EQ(kill(held.pid(), SIGTERM), 0);
        testsupport::Result r = held.session().finish(std::chrono::seconds(10));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(testsupport::regular_files(dir.path()), only("Anna\n"));
    }
}
