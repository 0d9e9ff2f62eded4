// Faults injected into tobrel's load and save: a kill at any moment of a
// save, no memory while loading or sorting, a file-size limit reached in
// the middle of a save. Whatever happens, storage.dat holds a whole list,
// the old one or the new one, never a piece or a mix, and nothing else.
#include "dialogues.hpp"
#include "preload.hpp"
#include "process.hpp"
#include "sanitizer.hpp"
#include "screens.hpp"
#include "session.hpp"
#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

using dialogues::only;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// count lines "<prefix>0000000" and up, each with its LF.
std::string names(const std::string& prefix, int count)
{
    std::string list;
    list.reserve(static_cast<std::size_t>(count) * (prefix.size() + 8));
    char number[16];
    for (int i = 0; i < count; i++) {
        int length = std::snprintf(number, sizeof number, "%07d\n", i);
        list += prefix;
        list.append(number, static_cast<std::size_t>(length));
    }
    return list;
}

bool startswith(const std::string& text, const std::string& head)
{
    return text.compare(0, head.size(), head) == 0;
}

// Reports what happens in a directory: a file created or opened there
// other than storage.dat (the save's temporary file, which may have no
// name yet) and a file renamed into it (the temporary becoming
// storage.dat), with the moment each was seen.
class Watch {
public:
    struct Event {
        bool created;  // created or opened; otherwise renamed into the directory
        std::string name;
        Clock::time_point when;
    };

    explicit Watch(const std::string& dir)
    {
        fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (fd_ < 0)
            throw std::runtime_error(std::string("inotify_init1: ") + std::strerror(errno));
        if (inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_OPEN | IN_MOVED_TO) < 0)
            throw std::runtime_error(std::string("inotify_add_watch: ") + std::strerror(errno));
    }
    ~Watch() { close(fd_); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    int fd() const { return fd_; }

    // Takes in every event already queued.
    void collect()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                return;
            Clock::time_point now = Clock::now();
            for (ssize_t at = 0; at < n;) {
                auto* event = reinterpret_cast<inotify_event*>(buffer + at);
                if (event->len > 0)
                    events.push_back(
                        {(event->mask & (IN_CREATE | IN_OPEN)) != 0, event->name, now});
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    // The first creation of a file other than storage.dat.
    std::optional<Clock::time_point> created() const
    {
        for (const Event& event : events)
            if (event.created && event.name != "storage.dat")
                return event.when;
        return std::nullopt;
    }

    // The first time a file was renamed to storage.dat.
    std::optional<Clock::time_point> renamed() const
    {
        for (const Event& event : events)
            if (!event.created && event.name == "storage.dat")
                return event.when;
        return std::nullopt;
    }

    std::vector<Event> events;

private:
    int fd_ = -1;
};

// One save of tobrel in dir, killed a given time after its temporary file
// appeared (or left to finish when no time is given).
struct Save {
    testsupport::Result result;
    bool created = false;  // the temporary file was seen
    bool renamed = false;  // a file was renamed to storage.dat
    // From the temporary file's creation to the end of the program.
    std::optional<Clock::duration> window;
};

Save savewithkill(const std::string& dir, const std::string& input,
                  std::optional<Clock::duration> after)
{
    Watch watch(dir);
    // Standard output goes to /dev/null: the list is printed in full on
    // every menu, and nothing here looks at it.
    testsupport::Background child = testsupport::start(PROGRAM_PATH, dir, input, "/dev/null");

    Save save;
    Clock::time_point deadline = Clock::now() + testsupport::scaled(60s);
    bool killed = false;
    std::optional<Clock::time_point> ended;
    int& err = child.err;
    while (err >= 0 && Clock::now() < deadline) {
        std::optional<Clock::time_point> created = watch.created();
        Clock::time_point until = deadline;
        if (after && created && !killed)
            until = std::min(until, *created + *after);
        auto left = std::max<long long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now()).count(), 0);
        timespec wait{.tv_sec = static_cast<time_t>(left / 1000000000),
                      .tv_nsec = static_cast<long>(left % 1000000000)};
        pollfd fds[2] = {{watch.fd(), POLLIN, 0}, {err, POLLIN, 0}};
        (void)ppoll(fds, 2, &wait, nullptr);
        watch.collect();
        if (fds[1].revents != 0) {
            testsupport::drain(err, save.result.err);
            if (err < 0)
                ended = Clock::now();
        }
        created = watch.created();
        if (after && created && !killed && Clock::now() >= *created + *after) {
            kill(child.pid, SIGKILL);
            killed = true;
        }
    }
    testsupport::finish(child, deadline, save.result, killed);
    // The rename comes before the end, but may still be queued.
    watch.collect();

    save.created = watch.created().has_value();
    save.renamed = watch.renamed().has_value();
    if (watch.created() && ended)
        save.window = *ended - *watch.created();
    save.result.files = testsupport::regular_files(dir);
    return save;
}

// What a killed save left: which list storage.dat holds, and the other
// files beside it.
struct Outcome {
    Clock::duration moment{};
    bool killed = false;
    int status = -1;
    std::string err;
    bool created = false;
    bool old = false;             // storage.dat is the old list
    bool fresh = false;           // storage.dat is the new list
    std::size_t storedsize = 0;   // its size when it is neither
    int others = 0;               // files beside storage.dat
    bool otherstemporary = true;  // each of them named as the save's new file
    std::string failure;          // a test-side error
};

Outcome judge(const Save& save, Clock::duration moment, const std::string& old,
              const std::string& fresh)
{
    Outcome outcome;
    outcome.moment = moment;
    outcome.killed = save.result.signal == SIGKILL;
    outcome.status = save.result.status;
    outcome.err = save.result.err;
    outcome.created = save.created;
    for (const auto& [file, bytes] : save.result.files) {
        if (file == "storage.dat") {
            outcome.old = bytes == old;
            outcome.fresh = bytes == fresh;
            outcome.storedsize = bytes.size();
        } else {
            ++outcome.others;
            outcome.otherstemporary = outcome.otherstemporary && dialogues::besidename(file, "new");
        }
    }
    return outcome;
}

std::string describe(const Outcome& outcome)
{
    return "kill " +
           std::to_string(
               std::chrono::duration_cast<std::chrono::microseconds>(outcome.moment).count()) +
           " us after the temporary file appeared";
}

// A limit set in the child before tobrel starts: an address-space limit,
// or for a build with the address sanitizer (which needs a vast address
// space of its own) the sanitizer's own allocator limit, so that malloc
// and new return null as they would without memory.
std::function<void()> memorylimit(rlim_t bytes, const std::string& sanitizeroption)
{
    if (testsupport::address_sanitizer) {
        const char* given = std::getenv("ASAN_OPTIONS");
        std::string options = std::string(given != nullptr ? given : "") +
                              ":allocator_may_return_null=1:" + sanitizeroption;
        return [options] { setenv("ASAN_OPTIONS", options.c_str(), 1); };
    }
    return [bytes] {
        rlimit limit{.rlim_cur = bytes, .rlim_max = bytes};
        setrlimit(RLIMIT_AS, &limit);
    };
}

// Standard error without the address sanitizer's notes that its limit was
// reached; those come from the limit, not from tobrel.
std::string programerrors(const std::string& err)
{
    std::string kept;
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        end = end == std::string::npos ? err.size() : end + 1;
        std::string line = err.substr(start, end - start);
        bool note =
            startswith(line, "==") &&
            (line.find("soft rss limit exhausted") != std::string::npos ||
             line.find("WARNING: AddressSanitizer failed to allocate") != std::string::npos);
        if (!note)
            kept += line;
        start = end;
    }
    return kept;
}

struct Starved {
    const char* what;
    std::string stored;
    std::function<void()> limit;
};

std::vector<Starved> starvedcases()
{
    return {
        // Eight million names take some 210 MiB of heap: 16 bytes of
        // element and 12 of name each. Far more than the limit, so that the
        // address sanitizer, which looks at the memory in use only every
        // tenth of a second, sees it exceeded long before the end.
        {"eight million names", names("name", 8000000),
         memorylimit(rlim_t{48} << 20, "soft_rss_limit_mb=48")},
        // One line is read into one buffer, which cannot grow to 48 MiB.
        {"one line of 48 MiB", "Anna\n" + std::string(48 << 20, 'x') + "\nBen\n",
         memorylimit(rlim_t{32} << 20, "max_allocation_size_mb=8")},
    };
}

}  // namespace

TEST(Kill, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewList)
{
    const int count = testsupport::under_memcheck() ? 20000 : 1000000;
    const std::string old = names("old", count);
    const std::string fresh = "fresh\n" + old;
    const std::string input = "a\nfresh\n1\nx\n";
    // The saves run side by side; each has a directory of its own.
    const unsigned workers = std::clamp(std::thread::hardware_concurrency() / 2, 1u,
                                        testsupport::under_memcheck() ? 4u : 6u);

    // The unkilled saves tell how long a save takes with this many at once.
    std::vector<Save> finished(workers);
    {
        std::vector<std::thread> threads;
        std::vector<std::string> failures(workers);
        for (unsigned w = 0; w < workers; w++)
            threads.emplace_back([&, w] {
                try {
                    testsupport::TempDir dir;
                    testsupport::write_file(dir.file("storage.dat"), old);
                    finished[w] = savewithkill(dir.path(), input, std::nullopt);
                } catch (const std::exception& error) {
                    failures[w] = error.what();
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        for (const std::string& failure : failures)
            ASSERT_EQ(failure, "");
    }
    Clock::duration window{};
    for (const Save& save : finished) {
        ASSERT_EQ(save.result.status, 0) << save.result.err;
        ASSERT_TRUE(save.result.files == only(fresh))
            << "an unkilled save did not leave exactly the new list";
        ASSERT_TRUE(save.created && save.renamed && save.window.has_value())
            << "the save opened no temporary file beside storage.dat and renamed none over it";
        window = std::max(window, *save.window);
    }

    // One random moment in each of 24 equal slices of the save.
    constexpr int moments = 24;
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> within(0.0, 1.0);
    std::vector<Clock::duration> at;
    at.reserve(moments);
    for (int slice = 0; slice < moments; slice++)
        at.push_back(std::chrono::duration_cast<Clock::duration>(window * (slice + within(random)) /
                                                                 moments));
    SCOPED_TRACE(
        "seed " + std::to_string(seed) + ", save window " +
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(window).count()) +
        " ms");

    std::vector<Outcome> outcomes(at.size());
    {
        std::vector<std::thread> threads;
        for (unsigned w = 0; w < workers; w++)
            threads.emplace_back([&, w] {
                for (std::size_t i = w; i < at.size(); i += workers) {
                    try {
                        testsupport::TempDir dir;
                        testsupport::write_file(dir.file("storage.dat"), old);
                        outcomes[i] =
                            judge(savewithkill(dir.path(), input, at[i]), at[i], old, fresh);
                    } catch (const std::exception& error) {
                        outcomes[i].failure = error.what();
                    }
                }
            });
        for (std::thread& thread : threads)
            thread.join();
    }

    int leftold = 0, leftnew = 0, lefttemporary = 0;
    for (const Outcome& outcome : outcomes) {
        SCOPED_TRACE(describe(outcome));
        ASSERT_EQ(outcome.failure, "");
        EXPECT_TRUE(outcome.created) << "the save opened no temporary file";
        EXPECT_TRUE(outcome.old || outcome.fresh)
            << "storage.dat holds neither list but " << outcome.storedsize << " bytes";
        // A kill may leave the save's new file, under a name that says
        // what it is, and nothing else.
        EXPECT_TRUE(outcome.otherstemporary) << "a file beside storage.dat is no new file";
        EXPECT_LE(outcome.others, 1);
        if (!outcome.killed) {
            // It had ended before the kill: a finished save.
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            EXPECT_TRUE(outcome.fresh);
            EXPECT_EQ(outcome.others, 0) << "a finished save left its temporary file";
        }
        leftold += outcome.old;
        leftnew += outcome.fresh;
        lefttemporary += outcome.others;
    }
    std::printf(
        "%d kills over a save of %lld ms (seed %u): %d left the old list, %d the new "
        "one, %d a temporary file\n",
        moments,
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(window).count()),
        seed, leftold, leftnew, lefttemporary);
    // The earliest slices end long before the rename: some kill must have
    // landed inside the save.
    EXPECT_GE(leftold, 1) << "no kill landed before the save was complete";
}

TEST(OutOfMemory, WhileLoadingNothingIsTouched)
{
    if (testsupport::under_memcheck())
        GTEST_SKIP() << "valgrind needs more address space than the limit allows";
    for (const Starved& c : starvedcases()) {
        SCOPED_TRACE(c.what);
        testsupport::Result r = testsupport::run({.program = PROGRAM_PATH,
                                                  .input = "a\nAnna\nx\n",
                                                  .files = {{"storage.dat", c.stored}},
                                                  .child_setup = c.limit,
                                                  .timeout = 30s});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(programerrors(r.err),
                  "tobrel: cannot load storage.dat: Cannot allocate memory\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.files == only(c.stored))
            << "storage.dat was changed, or a file made beside it";
    }
}

TEST(OutOfMemory, TheSameLimitsLeaveRoomForAShortList)
{
    if (testsupport::under_memcheck())
        GTEST_SKIP() << "valgrind needs more address space than the limit allows";
    for (const Starved& c : starvedcases()) {
        SCOPED_TRACE(c.what);
        testsupport::Result r = testsupport::run({.program = PROGRAM_PATH,
                                                  .input = "a\nCarl\n9\nx\n",
                                                  .files = {{"storage.dat", "Anna\nBen\n"}},
                                                  .stdout_path = "/dev/null",
                                                  .child_setup = c.limit});
        EXPECT_EQ(programerrors(r.err), "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.files, only("Anna\nBen\nCarl\n"));
    }
}

namespace {

// What a block of names takes besides its bytes: its record of 32 bytes
// before them and the 32 bytes a short name is read in after them.
constexpr std::size_t blockextra = 32 + 32;

// A sort and an X on the stored list, with the allocation of the given
// size numbered at refused.
testsupport::Result sortrefusing(const std::string& stored, std::size_t size, int at)
{
    return testsupport::run(
        {.program = PROGRAM_PATH,
         .input = "s\nx\n",
         .files = {{"storage.dat", stored}},
         .child_setup = testsupport::failing_allocation(FAILALLOC_PATH, size, at),
         .timeout = 10s});
}

}  // namespace

// Without memory for its pointers the sort is abandoned, whatever the
// length of the list, and the list stays as it was.
TEST(OutOfMemory, ASortWithoutMemoryLeavesTheList)
{
    if (!testsupport::preload_takes_effect() || testsupport::address_sanitizer)
        GTEST_SKIP() << "a preloaded allocator takes no effect on new in this build";
    // 1237 names need 32 bytes each for the sort, a name's first eight
    // bytes and its pointer and as much again for the scratch of its
    // buckets: 39,584 bytes. They are asked for as a block of names, which
    // the names are laid out in after the sort: 39,648 bytes, a size
    // nothing else here asks for.
    const std::size_t count = 1237;
    std::string stored;
    for (std::size_t i = count; i > 0; i--) {
        stored += 'n';
        stored += std::to_string(i);
        stored += '\n';
    }
    testsupport::Result r = sortrefusing(stored, count * 32 + blockextra, 1);
    EXPECT_EQ(r.err, "tobrel: cannot sort: Cannot allocate memory\n");
    EXPECT_EQ(r.status, 0);
    const std::string screen = r.out.substr(0, r.out.size() / 2);
    EXPECT_TRUE(r.out == screen + screen) << "the list moved";
    EXPECT_TRUE(r.files == only(stored)) << "storage.dat was written";
}

// Names that do not all fit where the sort worked go on in a new block of
// names; without memory for it they stay where they were, and the sorted
// list is shown and saved whole all the same.
TEST(OutOfMemory, NamesLaidOutPartWayAfterASort)
{
    if (!testsupport::preload_takes_effect() || testsupport::address_sanitizer)
        GTEST_SKIP() << "a preloaded allocator takes no effect on new in this build";
    // 2000 names of 39 bytes take 80,000 bytes, more than the 64,000 the
    // sort works in; the load read them into the first block of names of
    // a mebibyte, and the second is the one the names go on in.
    std::string stored;
    std::string sorted;
    for (int i = 2000; i > 0; i--)
        stored += "name" + std::string(30, 'x') + std::to_string(10000 + i) + "\n";
    for (int i = 1; i <= 2000; i++)
        sorted += "name" + std::string(30, 'x') + std::to_string(10000 + i) + "\n";
    testsupport::Result whole = testsupport::run(
        {.program = PROGRAM_PATH, .input = "s\nx\n", .files = {{"storage.dat", stored}}});
    testsupport::Result r = sortrefusing(stored, (std::size_t{1} << 20) + blockextra, 2);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == whole.out) << "the screens differ from those of a session with memory";
    EXPECT_TRUE(r.files == only(sorted)) << "storage.dat does not hold the sorted list";
    EXPECT_TRUE(whole.files == only(sorted)) << "storage.dat does not hold the sorted list";
}

// The first 65,536 elements come in a block of their own, in small pages;
// those past it in blocks of a huge page, aligned to it. Without memory
// for such a block the load, or the add, stops and says so, and the list
// stays as it was.
TEST(OutOfMemory, WithoutABlockOfElementsTheListStaysAsItWas)
{
    if (!testsupport::preload_takes_effect() || testsupport::address_sanitizer)
        GTEST_SKIP() << "a preloaded allocator takes no effect on aligned_alloc in this build";
    struct Case {
        int names;
        std::string err;
        int status;
    };
    const Case cases[] = {
        // The load fills the first block; the add needs the next one.
        {65536, "tobrel: cannot add name: Cannot allocate memory\n", 0},
        {65537, "tobrel: cannot load storage.dat: Cannot allocate memory\n", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.names) + " names");
        const std::string stored = names("n", k.names);
        testsupport::Result r = testsupport::run({.program = PROGRAM_PATH,
                                                  .input = "a\nZed\n1\nx\n",
                                                  .files = {{"storage.dat", stored}},
                                                  .child_setup = testsupport::failing_allocation(
                                                      FAILALLOC_PATH, std::size_t{2} << 20, 1),
                                                  .timeout = 10s});
        EXPECT_EQ(r.out.empty(), k.status != 0);
        EXPECT_EQ(r.err, k.err);
        EXPECT_EQ(r.status, k.status);
        EXPECT_TRUE(r.files == only(stored)) << "storage.dat was written";
    }
}

// Memory running out at each allocation from the X on, one run each: the
// names end in the list, or in the rescue file that one line names, with
// status 1 and nothing else left beside the list.
TEST(OutOfMemory, AtEachAllocationOfTheSaveTheNamesAreKept)
{
    if (!testsupport::preload_takes_effect() || testsupport::address_sanitizer)
        GTEST_SKIP() << "a preloaded allocator takes no effect on new in this build";
    int refused = 0;
    for (int at = 1; at <= 500; at++) {
        SCOPED_TRACE("allocation " + std::to_string(at) + " after the X");
        testsupport::TempDir dir;
        testsupport::TempDir marks;
        const std::string armed = marks.file("armed");
        testsupport::write_file(dir.file("storage.dat"), "Ben\n");
        testsupport::Session s(PROGRAM_PATH, dir.path(), -1,
                               testsupport::failing_allocation_after(FAILALLOC_PATH, armed, at));
        ASSERT_TRUE(s.wait_for(screens::screen({"Ben"})));
        s.type("a");
        s.type("Anna");
        s.type("1");
        ASSERT_TRUE(s.wait_for(screens::screen({"Anna", "Ben"})));
        testsupport::write_file(armed, "");
        s.type("x");
        testsupport::Result r = s.finish(testsupport::scaled(10s));
        if (!testsupport::exists(armed + ".refused"))
            break;
        refused++;
        EXPECT_EQ(r.signal, 0) << "ended by signal " << r.signal;
        std::map<std::string, std::string> files = testsupport::regular_files(dir.path());
        if (r.status == 0) {
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(files == only("Anna\nBen\n")) << "the names are not in the list";
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // In the list, or in the rescue file the message names.
        std::string rescue = dialogues::rescuein(r.err);
        std::map<std::string, std::string> kept = only(rescue.empty() ? "Anna\nBen\n" : "Ben\n");
        if (!rescue.empty())
            kept[rescue] = "Anna\nBen\n";
        EXPECT_TRUE(files == kept)
            << "the names are lost, or a file is left beside the list: " << r.err;
    }
    EXPECT_GT(refused, 0) << "no allocation after the X";
    std::printf("%d allocations from the X on\n", refused);
}

// A list already over the file size limit (3,003 bytes under 2,048) is
// said before the first menu: an edit that keeps it over the limit loses
// its names, as no rescue file can hold them either; one that makes it
// fit is saved.
TEST(Save, AListOverTheFileSizeLimitIsSaidBeforeTheMenu)
{
    if (testsupport::under_memcheck())
        GTEST_SKIP() << "the file-size limit would also cut valgrind's own report";
    const std::string old = names("old", 273);
    std::string removals;
    for (int i = 0; i < 100; i++)
        removals += "r\n1\n";
    const std::string warned =
        "tobrel: storage.dat cannot be written: File too large; a changed "
        "list is lost unless it fits the file size limit\n";
    struct Case {
        const char* what;
        std::string input;
        std::string err;
        int status;
        std::string saved;
    };
    const Case cases[] = {
        {"a name added", "a\nfresh\n1\nx\n",
         warned + "tobrel: cannot save storage.dat: File too large; the list could not be kept: "
                  "File too large\n",
         1, old},
        {"a hundred names removed", removals + "x\n", warned, 0, old.substr(std::size_t{1100})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::Result r =
            testsupport::run({.program = PROGRAM_PATH,
                              .input = c.input,
                              .files = {{"storage.dat", old}},
                              .stdout_path = "/dev/null",
                              .child_setup = [] {
                                  rlimit limit{.rlim_cur = 2048, .rlim_max = 2048};
                                  setrlimit(RLIMIT_FSIZE, &limit);
                              }});
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.files == only(c.saved)) << "storage.dat is not as expected";
    }
}

TEST(Save, AFileSizeLimitReachedPartWayKeepsTheOldList)
{
    // The new list is 550 kB; the limit stops its writing after some
    // thirty blocks, well after the save began.
    const std::string old = names("old", 50000);
    testsupport::Result r =
        testsupport::run({.program = PROGRAM_PATH,
                          .input = "a\nfresh\n1\nx\n",
                          .files = {{"storage.dat", old}},
                          .stdout_path = "/dev/null",
                          .child_setup =
                              [] {
                                  rlimit limit{.rlim_cur = 128 << 10, .rlim_max = 128 << 10};
                                  setrlimit(RLIMIT_FSIZE, &limit);
                              },
                          .timeout = 30s});
    // The load sees the list over the limit and says so before the first
    // menu; the rescue file meets the same limit.
    EXPECT_EQ(r.err,
              "tobrel: storage.dat cannot be written: File too large; a changed list is lost "
              "unless it fits the file size limit\ntobrel: cannot save storage.dat: File too "
              "large; the list could not be kept: File too large\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.files == only(old)) << "storage.dat was changed, or the temporary file left";
}
