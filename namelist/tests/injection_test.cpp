// strace's fault injection at every call of tobrel's save, one occurrence
// at a time, on the rename save and on the in-place write: an EIO, or a
// SIGKILL on entry. After every run storage.dat is the whole old or the
// whole new list, the status and the one line on standard error say which,
// the names are in the list or in the rescue file that the message names,
// and nothing else is left beside it but what a kill leaves.
#include "dialogues.hpp"
#include "process.hpp"
#include "sanitizer.hpp"
#include "session.hpp"
#include "strace.hpp"
#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Bytes on one line, \n for each line end, for a failure's report.
std::string visible(const std::string& bytes)
{
    std::string shown = testsupport::visible(bytes);
    shown.erase(std::remove(shown.begin(), shown.end(), '\n'), shown.end());
    return shown;
}

const std::string oldlist = "Anna\nBob\nCarl\n";
const std::string newlist = "Zed\nAnna\nBob\nCarl\n";

// Every call the save makes on either path, and read, whose last call on
// standard input is where the save begins. A '?' lets strace pass over a
// name this machine's kernel does not have.
const std::vector<std::string> savecalls = {
    "read",      "newfstatat", "readlinkat",   "openat",    "ioctl",     "fchown", "flistxattr",
    "fgetxattr", "fsetxattr",  "fremovexattr", "dup",       "fcntl",     "write",  "pread64",
    "close",     "fchmod",     "fsync",        "syncfs",    "getrandom", "linkat", "renameat",
    "renameat2", "unlinkat",   "prlimit64",    "fallocate", "ftruncate", "lseek",  "statx"};

// Calls after the input that are not the save's, besides those on the
// standard streams: the end of the process, memory, which the no-memory
// tests cover, and the holding of Ctrl-C around the save.
const std::set<std::string> notsave = {"exit_group", "brk",     "mmap",          "munmap",
                                       "mremap",     "madvise", "rt_sigprocmask"};

std::string tracelist()
{
    std::string list = "trace=";
    for (const std::string& name : savecalls)
        list += (list.size() > 6 ? ",?" : "?") + name;
    return list;
}

using testsupport::strace_path;
using Call = testsupport::TracedCall;

bool standardstream(const Call& call)
{
    return call.first == "0" || call.first == "1" || call.first == "2";
}

// The save's calls: those after the last read of standard input, each
// with its occurrence number counted from the start of the process, as
// strace counts for when=N.
struct Row {
    std::string call;
    int when;
    std::string line;
    // An error here changes nothing the save does: a close right after the
    // descriptor's fsync succeeded, the closes of the session's last
    // descriptors, and the lock a new file takes right after it is made,
    // which only tells a later load that a save holds it.
    bool passable = false;
};

std::vector<Row> saverows(const std::vector<Call>& log)
{
    std::size_t start = log.size();
    for (std::size_t at = 0; at < log.size(); at++)
        if (log[at].name == "read" && log[at].first == "0")
            start = at + 1;
    std::map<std::string, int> seen;
    std::vector<Row> rows;
    for (std::size_t at = 0; at < log.size(); at++) {
        int when = ++seen[log[at].name];
        if (at < start || standardstream(log[at]) || notsave.count(log[at].name) != 0)
            continue;
        bool newlock = log[at].name == "fcntl" && at > 0 && log[at - 1].name == "openat" &&
                       log[at - 1].line.find("O_EXCL") != std::string::npos;
        bool synced = log[at].name == "close" && at > 0 && log[at - 1].name == "fsync" &&
                      log[at - 1].first == log[at].first;
        rows.push_back({log[at].name, when, log[at].line, newlock || synced});
    }
    for (auto row = rows.rbegin(); row != rows.rend() && row->call == "close"; ++row)
        row->passable = true;
    return rows;
}

// Which of a run's calls strace tampered with: the injected error is
// marked; a kill on entry is the last call before the process ends.
std::vector<Row> tampered(const std::vector<Call>& log, bool killed)
{
    std::map<std::string, int> seen;
    std::vector<Row> rows;
    for (std::size_t at = 0; at < log.size(); at++) {
        int when = ++seen[log[at].name];
        bool hit =
            killed ? at + 1 == log.size() : log[at].line.find("(INJECTED)") != std::string::npos;
        if (hit)
            rows.push_back({log[at].name, when, log[at].line});
    }
    return rows;
}

struct Path {
    const char* name;
    bool inplace;  // storage.dat has a second link, copy.dat
};

// A folder with the old list, and its second link on the in-place path.
void prepare(const testsupport::TempDir& folder, const Path& path)
{
    testsupport::write_file(folder.file("storage.dat"), oldlist);
    if (path.inplace) {
        ASSERT_EQ(link(folder.file("storage.dat").c_str(), folder.file("copy.dat").c_str()), 0);
    }
}

struct Traced {
    testsupport::Result result;
    std::vector<Call> log;
};

Traced traced(const std::string& strace, const testsupport::TempDir& folder,
              const std::vector<std::string>& options)
{
    testsupport::TempDir logs;
    std::string log = logs.file("log");
    std::vector<std::string> traceoptions = {"-f"};
    traceoptions.insert(traceoptions.end(), options.begin(), options.end());
    testsupport::Run request{
        .program = PROGRAM_PATH, .input = dialogues::zedfirst, .dir = folder.path()};
    Traced run{testsupport::run(testsupport::traced_run(strace, log, traceoptions, request)), {}};
    run.log =
        testsupport::traced_calls(testsupport::exists(log) ? testsupport::read_file(log) : "");
    return run;
}

enum class Tamper { none, eio, kill };

// What one run left, checked against what it said. Returns an empty text
// when all holds, else what is wrong.
std::string judge(const Path& path, Tamper tamper, bool passable,
                  const testsupport::TempDir& folder, const testsupport::Result& result)
{
    std::string wrong;
    auto expect = [&](bool holds, const std::string& what) {
        if (!holds)
            wrong += what + "\n";
    };
    std::map<std::string, std::string> files = result.files;
    auto list = files.find("storage.dat");
    expect(list != files.end(), "storage.dat is gone");
    if (list == files.end())
        return wrong;
    std::string saved = list->second;
    bool isold = saved == oldlist;
    bool isnew = saved == newlist;
    expect(isold || isnew, "storage.dat is neither list: " + visible(saved));
    files.erase(list);
    if (path.inplace) {
        expect(files["copy.dat"] == saved, "copy.dat differs: " + visible(files["copy.dat"]));
        struct stat one = dialogues::statusof(folder.file("storage.dat"));
        struct stat two = dialogues::statusof(folder.file("copy.dat"));
        expect(one.st_ino == two.st_ino, "copy.dat is no longer a link of storage.dat");
        files.erase("copy.dat");
    }
    // The files beside the list, by what their names say they hold.
    std::map<std::string, std::string> beside;
    for (const auto& [name, bytes] : files) {
        bool known = false;
        for (const char* kind : {"rescue", "old", "new"})
            if (dialogues::besidename(name, kind)) {
                expect(beside.count(kind) == 0, std::string("a second ") + kind + " file");
                beside[kind] = name;
                known = true;
            }
        expect(known, "a stray file: " + name);
    }
    auto named = [&](const char* kind) {
        auto found = beside.find(kind);
        return found != beside.end() ? found->second : std::string();
    };
    auto holds = [&](const char* kind, const std::string& bytes) {
        return beside.count(kind) != 0 && files[named(kind)] == bytes;
    };

    if (tamper == Tamper::kill) {
        expect(result.signal == SIGKILL, "not killed");
        expect(result.err.empty(), "a message from a killed save");
        expect(beside.count("rescue") == 0, "a rescue file from a killed save");
        return wrong;
    }
    // The list is saved, but the file of the old list could not go: the
    // copy of a write in place, or what the exchange took out, under the
    // new file's name.
    const char* leftkind = path.inplace ? "old" : "new";
    const bool oldleft =
        beside.count(leftkind) != 0 &&
        result.err == "tobrel: storage.dat is saved; cannot remove the old list in " +
                          named(leftkind) + ": Input/output error\n";
    expect(beside.count("new") == 0 || oldleft, "the new file left by a save that was not killed");
    expect(result.signal == 0, "ended by signal " + std::to_string(result.signal));
    expect(!passable || result.err.empty(), "an error that changes nothing, reported");
    const std::string cannot = "tobrel: cannot save storage.dat: Input/output error";
    const std::string rescued = "; the list is saved in " + named("rescue") + "\n";
    const std::string copied = "; the old list is kept in " + named("old");
    if (result.err.empty()) {
        expect(tamper == Tamper::none || passable, "an EIO passed over as a success");
        expect(result.status == 0, "status " + std::to_string(result.status) + " with no message");
        expect(isnew, "status 0 with the old list");
        expect(beside.empty(), "status 0 with a file left beside the list");
        return wrong;
    }
    expect(result.status == (oldleft ? 0 : 1), "status " + std::to_string(result.status));
    if (result.err == cannot + rescued) {
        expect(isold, "cannot save, yet storage.dat holds the new list");
        expect(holds("rescue", newlist), "the rescue file does not hold the new list");
        expect(beside.count("old") == 0, "cannot save, yet the old list is kept beside it");
    } else if (path.inplace && result.err == cannot + copied + rescued) {
        expect(holds("old", oldlist), "the copy does not hold the old list");
        expect(holds("rescue", newlist), "the rescue file does not hold the new list");
    } else if (oldleft) {
        expect(isnew, "the old list could not go, yet storage.dat holds the old list");
        expect(holds(leftkind, oldlist), "the file left does not hold the old list");
        expect(beside.size() == 1, "a file beside the list besides the old one");
    } else if (result.err ==
               "tobrel: cannot sync the folder of storage.dat: Input/output error\n") {
        expect(isnew, "cannot sync the folder, yet storage.dat holds the old list");
        expect(beside.empty(), "cannot sync the folder, yet a file is left beside the list");
    } else {
        expect(false, "not a message for an EIO");
    }
    return wrong;
}

class Injection : public testing::TestWithParam<Path> {};

TEST_P(Injection, EveryCallOfTheSaveFailsOrIsKilledWithAWholeListLeft)
{
    const Path& path = GetParam();
    std::string strace = strace_path();
    std::string reason = testsupport::strace_unusable(strace);
    if (!reason.empty())
        GTEST_SKIP() << reason;

    // The save in full, once, for the calls and how often each came before.
    testsupport::TempDir plain;
    prepare(plain, path);
    Traced baseline = traced(strace, plain, {"-e", tracelist()});
    ASSERT_EQ(judge(path, Tamper::none, false, plain, baseline.result), "");
    std::vector<Row> rows = saverows(baseline.log);
    ASSERT_FALSE(rows.empty()) << "no call after the input in the log";

    // Traced without a filter, the save makes no call the list above lacks.
    testsupport::TempDir whole;
    prepare(whole, path);
    Traced everything = traced(strace, whole, {});
    for (const Row& row : saverows(everything.log)) {
        EXPECT_NE(std::find(savecalls.begin(), savecalls.end(), row.call), savecalls.end())
            << "the save calls " << row.line;
    }

    for (const Row& row : rows)
        for (Tamper tamper : {Tamper::eio, Tamper::kill}) {
            bool killed = tamper == Tamper::kill;
            std::string inject = row.call + (killed ? ":signal=SIGKILL" : ":error=EIO") +
                                 ":when=" + std::to_string(row.when);
            SCOPED_TRACE(inject + " at " + row.line);
            testsupport::TempDir folder;
            prepare(folder, path);
            Traced run = traced(strace, folder, {"-e", tracelist(), "-e", "inject=" + inject});
            std::vector<Row> hit = tampered(run.log, killed);
            ASSERT_EQ(hit.size(), 1U) << "strace tampered with " << hit.size() << " calls";
            EXPECT_EQ(hit[0].call + ":" + std::to_string(hit[0].when),
                      row.call + ":" + std::to_string(row.when))
                << "tampered with " << hit[0].line;
            std::string wrong = judge(path, tamper, row.passable, folder, run.result);
            EXPECT_EQ(wrong, "") << "status " << run.result.status << ", stderr "
                                 << visible(run.result.err) << "storage.dat "
                                 << visible(run.result.files["storage.dat"]);
        }
}

void PrintTo(const Path& path, std::ostream* out)
{
    *out << path.name;
}

INSTANTIATE_TEST_SUITE_P(Save, Injection,
                         testing::Values(Path{"rename", false}, Path{"inplace", true}),
                         [](const testing::TestParamInfo<Path>& info) { return info.param.name; });

}  // namespace

namespace {

// A run of the edit with one call of the save made to fail as the table
// says; the call is the first of the save's calls by that name whose line
// holds the text.
struct Fallback {
    const char* what;
    std::optional<std::string> stored;  // storage.dat before; none when absent
    bool secondlink;
    const char* note;  // a user.note attribute of the list's, or null
    const char* call;
    const char* text;
    const char* error;
    bool sameinode;  // the list written in place
    // The list belongs to another user, as root edits it, so that the new
    // file needs the list's owner given.
    bool foreign = false;
    // Other refusals from the first call on, as strace's inject= takes them.
    std::vector<std::string> also = {};
};

}  // namespace

// Each reason a save takes another way than the rename of a new file: the
// way it takes ends in the new list, status 0, nothing beside it. The
// program's own table of these reasons is fallbacks in storage.cpp; this
// one is written from what each file system gives, not made from that.
TEST(Fallbacks, EachDecidedReasonEndsInTheNewList)
{
    std::string strace = strace_path();
    std::string reason = testsupport::strace_unusable(strace);
    if (!reason.empty())
        GTEST_SKIP() << reason;
    const Fallback cases[] = {
        {"a folder that takes no new file", oldlist, false, nullptr, "openat", "storage.dat.new.",
         "EACCES", true},
        {"a folder whose file system is read-only", oldlist, false, nullptr, "openat",
         "storage.dat.new.", "EROFS", true},
        {"a folder that forbids new files", oldlist, false, nullptr, "openat", "storage.dat.new.",
         "EPERM", true},
        {"an owner the user may not give", oldlist, false, nullptr, "fchown", "", "EPERM", true,
         true},
        {"an owner unmapped in a user namespace", oldlist, false, nullptr, "fchown", "", "EINVAL",
         true, true},
        {"a driver without owners", oldlist, false, nullptr, "fchown", "", "ENOSYS", true, true},
        {"a driver without modes", oldlist, false, nullptr, "fchmod", "", "ENOSYS", true},
        {"a driver without rename",
         oldlist,
         false,
         nullptr,
         "renameat2",
         "RENAME_EXCHANGE",
         "ENOSYS",
         true,
         false,
         {"renameat:error=ENOSYS"}},
        {"an attribute the user may not set", oldlist, false, "kept", "fsetxattr", "user.note",
         "EPERM", true},
        {"an attribute the file system cannot hold", oldlist, false, "kept", "fsetxattr",
         "user.note", "EOPNOTSUPP", true},
        {"an attribute the user may not read the room for", oldlist, false, "kept", "fsetxattr",
         "user.note", "EACCES", true},
        {"an attribute larger than the file system takes", oldlist, false, "kept", "fsetxattr",
         "user.note", "ERANGE", true},
        {"an attribute too large for the new file", oldlist, false, "kept", "fsetxattr",
         "user.note", "E2BIG", true},
        {"no room left for an attribute", oldlist, false, "kept", "fsetxattr", "user.note",
         "ENOSPC", true},
        {"a file mounted on the list's name", oldlist, false, nullptr, "renameat2",
         "RENAME_EXCHANGE", "EBUSY", true},
        {"a file system without the exchange", oldlist, false, nullptr, "renameat2",
         "RENAME_EXCHANGE", "EINVAL", false},
        {"a folder without flags", oldlist, false, nullptr, "ioctl", "FS_IOC_GETFLAGS", "ENOTTY",
         false},
        {"a driver that refuses the flags' request", oldlist, false, nullptr, "ioctl",
         "FS_IOC_GETFLAGS", "EINVAL", false},
        {"a file system that has no flags", oldlist, false, nullptr, "ioctl", "FS_IOC_GETFLAGS",
         "EOPNOTSUPP", false},
        {"a file system that reserves no space", oldlist, true, nullptr, "fallocate", "",
         "EOPNOTSUPP", true},
        {"a kernel or sandbox without statx", oldlist, false, nullptr, "statx", "", "ENOSYS",
         false},
        {"statx refused by a seccomp filter", oldlist, false, nullptr, "statx", "", "EPERM", false},
        {"statx refused on the way in place", oldlist, true, nullptr, "statx", "", "EPERM", true},
        {"a file system without the no-replace rename", std::nullopt, false, nullptr, "renameat2",
         "RENAME_NOREPLACE", "EINVAL", false},
        {"a file system with neither that rename nor links",
         std::nullopt,
         false,
         nullptr,
         "renameat2",
         "RENAME_NOREPLACE",
         "EINVAL",
         false,
         false,
         {"linkat:error=EPERM"}},
        {"a driver without any rename nor links",
         std::nullopt,
         false,
         nullptr,
         "renameat2",
         "RENAME_NOREPLACE",
         "ENOSYS",
         false,
         false,
         {"linkat:error=EPERM", "renameat:error=ENOSYS"}},
    };
    for (const Fallback& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.foreign && geteuid() != 0) {
            std::printf("skipped: %s needs root to give the list away\n", c.what);
            continue;
        }
        testsupport::TempDir plain;
        testsupport::TempDir folder;
        for (const testsupport::TempDir* dir : {&plain, &folder}) {
            if (c.stored)
                testsupport::write_file(dir->file("storage.dat"), *c.stored);
            if (c.foreign) {
                ASSERT_EQ(chown(dir->file("storage.dat").c_str(), testsupport::nobody,
                                testsupport::nobody),
                          0);
            }
            if (c.secondlink) {
                ASSERT_EQ(link(dir->file("storage.dat").c_str(), dir->file("copy.dat").c_str()), 0);
            }
            if (c.note != nullptr) {
                ASSERT_EQ(setxattr(dir->file("storage.dat").c_str(), "user.note", c.note,
                                   std::strlen(c.note), 0),
                          0);
            }
        }
        Traced baseline = traced(strace, plain, {"-e", tracelist()});
        std::vector<Row> rows = saverows(baseline.log);
        auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& each) {
            return each.call == c.call && each.line.find(c.text) != std::string::npos;
        });
        ASSERT_NE(row, rows.end()) << "no " << c.call << " with " << c.text << " in the save";

        ino_t before = c.stored ? dialogues::statusof(folder.file("storage.dat")).st_ino : 0;
        // From that call on, as the folder or the file system that refuses
        // it would refuse every later one.
        std::string inject = std::string("inject=") + c.call + ":error=" + c.error +
                             ":when=" + std::to_string(row->when) + "+";
        std::vector<std::string> options = {"-e", tracelist(), "-e", inject};
        for (const std::string& also : c.also) {
            options.push_back("-e");
            options.push_back("inject=" + also);
        }
        Traced run = traced(strace, folder, options);
        ASSERT_GE(tampered(run.log, false).size(), 1U) << inject;
        EXPECT_EQ(run.result.err, "");
        EXPECT_EQ(run.result.status, 0);
        const std::string saved = c.stored ? newlist : "Zed\n";
        std::map<std::string, std::string> expected = dialogues::only(saved);
        if (c.secondlink)
            expected["copy.dat"] = saved;
        EXPECT_EQ(run.result.files, expected);
        if (c.stored) {
            EXPECT_EQ(dialogues::statusof(folder.file("storage.dat")).st_ino == before,
                      c.sameinode);
        }
    }
}

namespace {

// Adds Zed first and leaves, so that the list is saved.
void editandleave(testsupport::HeldSession& held)
{
    for (const char* line : {"a", "Zed", "1", "x"})
        held.session().type(line);
}

}  // namespace

// Races forced by holding one call of the save: what another program does
// in that moment overwrites nothing of its, opens nothing of its for
// writing, and loses none of the session's names.
TEST(Races, WhatHappensWhileTheSaveIsHeldLosesNothing)
{
    std::string strace = strace_path();
    std::string reason = testsupport::strace_unusable(strace);
    if (!reason.empty())
        GTEST_SKIP() << reason;
    if (geteuid() != 0)
        GTEST_SKIP() << "the races matter for root's session";
    // Long enough for the test's act under a loaded machine.
    const std::string hold = ":delay_enter=3000000";
    {
        SCOPED_TRACE("the list changed after the first check");
        testsupport::TempDir dir;
        testsupport::write_file(dir.file("storage.dat"), oldlist);
        testsupport::HeldSession held(strace, PROGRAM_PATH, dir.path(), "fsync" + hold + ":when=1");
        editandleave(held);
        ASSERT_TRUE(held.heldat(SYS_fsync));
        testsupport::write_file(dir.file("storage.dat"), "Bert\n");
        testsupport::Result r = held.session().finish(std::chrono::seconds(10));
        std::string kept = dialogues::keptin(r.err);
        ASSERT_NE(kept, "") << r.err;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(testsupport::regular_files(dir.path()),
                  (std::map<std::string, std::string>{{"storage.dat", "Bert\n"}, {kept, newlist}}));
    }
    {
        // The second link makes the save write in place; what is appended
        // while the copy of the old list is synced is no longer in that copy.
        SCOPED_TRACE("the list grown through its second link while its copy is synced");
        testsupport::TempDir dir;
        testsupport::write_file(dir.file("storage.dat"), oldlist);
        ASSERT_EQ(link(dir.file("storage.dat").c_str(), dir.file("copy.dat").c_str()), 0);
        testsupport::HeldSession held(strace, PROGRAM_PATH, dir.path(), "fsync" + hold + ":when=1");
        editandleave(held);
        ASSERT_TRUE(held.heldat(SYS_fsync));
        std::FILE* other = std::fopen(dir.file("copy.dat").c_str(), "a");
        ASSERT_NE(other, nullptr);
        EXPECT_GE(std::fputs("Dora\n", other), 0);
        EXPECT_EQ(std::fclose(other), 0);
        testsupport::Result r = held.session().finish(std::chrono::seconds(10));
        std::string kept = dialogues::keptin(r.err);
        ASSERT_NE(kept, "") << r.err;
        EXPECT_EQ(r.status, 1);
        const std::string grown = oldlist + "Dora\n";
        EXPECT_EQ(testsupport::regular_files(dir.path()),
                  (std::map<std::string, std::string>{
                      {"copy.dat", grown}, {"storage.dat", grown}, {kept, newlist}}));
    }
    {
        // Held where the list is replaced, by a rename or an exchange.
        SCOPED_TRACE("another program's list renamed over the list as it is replaced");
        testsupport::TempDir dir;
        testsupport::write_file(dir.file("storage.dat"), oldlist);
        testsupport::HeldSession held(strace, PROGRAM_PATH, dir.path(),
                                      "renameat,renameat2" + hold + ":when=1");
        editandleave(held);
        ASSERT_TRUE(held.heldat({SYS_renameat, SYS_renameat2}));
        testsupport::write_file(dir.file("other"), "Bert\n");
        ASSERT_EQ(rename(dir.file("other").c_str(), dir.file("storage.dat").c_str()), 0);
        testsupport::Result r = held.session().finish(std::chrono::seconds(10));
        std::string kept = dialogues::keptin(r.err);
        ASSERT_NE(kept, "") << "status " << r.status << ", storage.dat "
                            << visible(testsupport::read_file(dir.file("storage.dat")));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(testsupport::regular_files(dir.path()),
                  (std::map<std::string, std::string>{{"storage.dat", "Bert\n"}, {kept, newlist}}));
    }
    for (const char* planted : {"a dangling link", "a link to a FIFO"}) {
        SCOPED_TRACE(std::string(planted) + " put in place of the list just before its rename");
        testsupport::TempDir dir;
        testsupport::TempDir elsewhere;
        ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
        ASSERT_EQ(mkfifo(elsewhere.file("fifo").c_str(), 0666), 0);
        testsupport::write_file(dir.file("storage.dat"), oldlist);
        testsupport::HeldSession held(strace, PROGRAM_PATH, dir.path(),
                                      "renameat2" + hold + ":when=1");
        editandleave(held);
        ASSERT_TRUE(held.heldat(SYS_renameat2));
        const std::string target =
            planted[2] == 'd' ? elsewhere.file("target") : elsewhere.file("fifo");
        ASSERT_EQ(unlink(dir.file("storage.dat").c_str()), 0);
        ASSERT_EQ(symlink(target.c_str(), dir.file("storage.dat").c_str()), 0);
        ASSERT_EQ(lchown(dir.file("storage.dat").c_str(), testsupport::nobody, testsupport::nobody),
                  0);
        testsupport::Result r = held.session().finish(std::chrono::seconds(10));
        // Nothing is made or opened where the link leads: the save either
        // sees the swap, or renames over the link itself.
        EXPECT_FALSE(testsupport::exists(elsewhere.file("target")));
        struct stat fifo = dialogues::statusof(elsewhere.file("fifo"));
        EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
        std::string kept = dialogues::keptin(r.err);
        if (kept.empty()) {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(testsupport::regular_files(dir.path()), dialogues::only(newlist));
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(testsupport::read_file(dir.file(kept)), newlist);
        }
    }
    {
        SCOPED_TRACE("Ctrl-C while the list is written in place");
        testsupport::TempDir dir;
        testsupport::write_file(dir.file("storage.dat"), oldlist);
        ASSERT_EQ(link(dir.file("storage.dat").c_str(), dir.file("copy.dat").c_str()), 0);
        testsupport::HeldSession held(strace, PROGRAM_PATH, dir.path(), "fsync" + hold + ":when=2");
        editandleave(held);
        // The first fsync is the old list's copy's, the second the list's.
        ASSERT_TRUE(held.heldat(SYS_fsync));
        ASSERT_EQ(kill(held.pid(), SIGINT), 0);
        testsupport::Result r = held.session().finish(std::chrono::seconds(10));
        // The signal waits for the save, then ends the program as it would have.
        EXPECT_EQ(r.signal, SIGINT);
        EXPECT_EQ(
            testsupport::regular_files(dir.path()),
            (std::map<std::string, std::string>{{"copy.dat", newlist}, {"storage.dat", newlist}}));
    }
    {
        SCOPED_TRACE("a FIFO put in place of the list just before the load opens it");
        testsupport::TempDir dir;
        testsupport::write_file(dir.file("storage.dat"), oldlist);
        // Which openat of the process opens the list.
        Traced baseline = traced(strace, dir, {"-e", "trace=openat"});
        int when = 0;
        bool found = false;
        for (auto call = baseline.log.begin(); call != baseline.log.end() && !found; ++call) {
            when++;
            found = call->line.find("\"storage.dat\"") != std::string::npos;
        }
        ASSERT_TRUE(found) << "the load opens no storage.dat";
        testsupport::HeldSession held(strace, PROGRAM_PATH, dir.path(),
                                      "openat" + hold + ":when=" + std::to_string(when));
        ASSERT_TRUE(held.heldat(SYS_openat));
        // Swapped in one step: should the open go on meanwhile, it finds
        // the list or the FIFO, never no list at all.
        ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0666), 0);
        ASSERT_EQ(std::rename(dir.file("fifo").c_str(), dir.file("storage.dat").c_str()), 0);
        testsupport::Result r = held.session().finish(std::chrono::seconds(10));
        EXPECT_FALSE(r.timed_out) << "the load hangs on the FIFO";
        EXPECT_EQ(r.err, "tobrel: cannot load storage.dat: not a regular file\n");
        EXPECT_EQ(r.status, 1);
    }
}

namespace {

// The warning before the first menu of a list that may be written, in
// folders that take no file: a failed save then loses the names.
const std::string norescue =
    "tobrel: storage.dat has no folder for a rescue file: Permission denied; a changed list is "
    "lost if its save fails\n";

// A failed save with the list behind a link, as an ordinary user: what the
// message says is left of the list, and where the names went.
struct Failed {
    const char* what;
    int folderowner;  // of the current folder; the link's folder is the other's
    const char* inject;
    const char* said;          // after "tobrel: cannot save storage.dat: Input/output error"
    const char* rescuefolder;  // or null where no folder takes the rescue
    // The copy of the old list is in the current folder, and said after that.
    bool copyhere = false;
    bool linkfolderours = false;  // the link's folder is the current one's owner's
};

}  // namespace

TEST(Rescue, AFailedSaveSaysWhatIsLeftAndWhereTheNamesAre)
{
    std::string strace = strace_path();
    if (std::string reason = testsupport::strace_unusable(strace); !reason.empty())
        GTEST_SKIP() << reason;
    if (geteuid() != 0)
        GTEST_SKIP() << "folders of two owners need a test that runs as root";
    using testsupport::nobody;
    const Failed cases[] = {
        // The link's folder takes no file: the list is written in place,
        // with the copy of the old one in the current folder. The list's
        // fsync comes after the copy's and its folder's.
        {"a failed write in place, its copy in the current folder", nobody,
         "fsync:error=EIO:when=3", "", "", true},
        {"the current folder taking no file, the link's folder taking the rescue", 0,
         "renameat2:error=EIO:when=1", "", "lists/"},
        // No folder takes a file: no copy, no rescue, and the list's own
        // fsync is the first.
        {"a failed write in place with no folder for a copy", 0, "fsync:error=EIO:when=1",
         "; the file may be incomplete", nullptr, false, true},
    };
    for (const Failed& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const int other = c.folderowner == 0 ? nobody : 0;
        const int linkowner = c.linkfolderours ? c.folderowner : other;
        ASSERT_EQ(mkdir(dir.file("lists").c_str(), 0755), 0);
        testsupport::write_file(dir.file("lists/names"), oldlist);
        ASSERT_EQ(symlink("lists/names", dir.file("storage.dat").c_str()), 0);
        ASSERT_EQ(chown(dir.path().c_str(), c.folderowner, c.folderowner), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(chown(dir.file("lists").c_str(), linkowner, linkowner), 0);
        ASSERT_EQ(chown(dir.file("lists/names").c_str(), nobody, nobody), 0);
        testsupport::TempDir logs;
        ASSERT_EQ(chown(logs.path().c_str(), nobody, nobody), 0);
        testsupport::Result r = testsupport::run(testsupport::traced_run(
            strace, logs.file("log"), {"-f", "-e", "inject=" + std::string(c.inject)},
            {.program = PROGRAM_PATH,
             .input = dialogues::zedfirst,
             .dir = dir.path(),
             .user = nobody}));
        ASSERT_NE(testsupport::read_file(logs.file("log")).find("(INJECTED)"), std::string::npos)
            << c.inject << " was not injected";
        const std::string cannot = "tobrel: cannot save storage.dat: Input/output error";
        if (c.rescuefolder == nullptr) {
            // Said before the first menu, when the names could still be
            // taken elsewhere.
            EXPECT_EQ(r.err, norescue + cannot + c.said +
                                 "; the list could not be kept: Permission denied\n");
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(testsupport::regular_files(dir.file("lists")).size(), 1u);
            continue;
        }
        std::string rescue = dialogues::rescuein(r.err);
        ASSERT_NE(rescue, "") << r.err;
        std::string said = c.said;
        for (const auto& [name, bytes] : testsupport::regular_files(dir.path()))
            if (c.copyhere && dialogues::besidename(name, "old")) {
                said += "; the old list is kept in " + name;
                EXPECT_EQ(bytes, oldlist);
            }
        said += "; the list is saved in " + rescue + "\n";
        EXPECT_EQ(r.err, cannot + said);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(rescue.substr(0, rescue.rfind('/') + 1), c.rescuefolder);
        EXPECT_EQ(testsupport::read_file(dir.file(rescue)), newlist);
        struct stat kept = dialogues::statusof(dir.file(rescue));
        EXPECT_EQ(kept.st_uid, static_cast<uid_t>(nobody));
        EXPECT_EQ(kept.st_mode & 07777, 0600u);
    }
}

// A save that finished but could not remove the file of the old list says
// that the list is saved and names that file, with status 0; the next
// load does not take that file for what a save that was cut off left.
TEST(Leftovers, TheOldListAFinishedSaveCouldNotRemoveIsNoUnfinishedSave)
{
    std::string strace = strace_path();
    if (std::string reason = testsupport::strace_unusable(strace); !reason.empty())
        GTEST_SKIP() << reason;
    for (const Path& path : {Path{"rename", false}, Path{"inplace", true}}) {
        SCOPED_TRACE(path.name);
        testsupport::TempDir folder;
        prepare(folder, path);
        // The save's first unlinkat removes the old list's file.
        Traced run = traced(strace, folder, {"-e", "inject=unlinkat:error=EIO:when=1"});
        ASSERT_EQ(tampered(run.log, false).size(), 1u);
        const char* kind = path.inplace ? "old" : "new";
        std::string left;
        for (const auto& [name, bytes] : run.result.files)
            if (dialogues::besidename(name, kind)) {
                left = name;
                EXPECT_EQ(bytes, oldlist);
            }
        ASSERT_NE(left, "") << run.result.err;
        EXPECT_EQ(run.result.err, "tobrel: storage.dat is saved; cannot remove the old list in " +
                                      left + ": Input/output error\n");
        EXPECT_EQ(run.result.status, 0);
        EXPECT_EQ(run.result.files["storage.dat"], newlist);
        testsupport::Result next =
            testsupport::run({.program = PROGRAM_PATH, .input = "x\n", .dir = folder.path()});
        EXPECT_EQ(next.err, "");
        EXPECT_EQ(next.status, 0);
    }
}

namespace {

// The save of the stored list (none where absent, a second link where
// asked) with a call made to fail as inject says (strace's error= and the
// rest, without when=): from the first of the save's calls of that name
// whose line holds the text, for count calls.
struct Steered {
    const char* what;
    const char* stored;  // null where there is no list
    bool secondlink;
    const char* call;
    const char* text;
    const char* inject;
    int count;
    bool foreign = false;  // the list is another user's, so the new file needs its owner
};

Traced steered(const std::string& strace, const Steered& c, const testsupport::TempDir& folder)
{
    const testsupport::TempDir plain;
    for (const testsupport::TempDir* dir : {&plain, &folder}) {
        if (c.stored != nullptr)
            testsupport::write_file(dir->file("storage.dat"), c.stored);
        if (c.secondlink) {
            EXPECT_EQ(link(dir->file("storage.dat").c_str(), dir->file("copy.dat").c_str()), 0);
        }
        if (c.foreign) {
            EXPECT_EQ(
                chown(dir->file("storage.dat").c_str(), testsupport::nobody, testsupport::nobody),
                0);
        }
    }
    std::vector<Row> rows = saverows(traced(strace, plain, {"-e", tracelist()}).log);
    auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& each) {
        return each.call == c.call && each.line.find(c.text) != std::string::npos;
    });
    if (row == rows.end()) {
        ADD_FAILURE() << "no " << c.call << " with " << c.text << " in the save";
        return {};
    }
    std::string inject = std::string("inject=") + c.call + ":" + c.inject +
                         ":when=" + std::to_string(row->when) + ".." +
                         std::to_string(row->when + c.count - 1);
    Traced run = traced(strace, folder, {"-e", tracelist(), "-e", inject});
    EXPECT_EQ(tampered(run.log, false).size(), static_cast<std::size_t>(c.count)) << inject;
    return run;
}

}  // namespace

// An errno that sends one step another way is no reason for another step
// to: each of these ends in the rescue file, with the message of what
// happened, and the old list untouched.
TEST(Misroutes, AnErrnoIsAskedOnlyOfTheStepThatGaveIt)
{
    std::string strace = strace_path();
    std::string reason = testsupport::strace_unusable(strace);
    if (!reason.empty())
        GTEST_SKIP() << reason;
    const std::string cannot = "tobrel: cannot save storage.dat: ";
    const std::string nofree = "no free name beside storage.dat";
    const char* stored = oldlist.c_str();
    struct Misroute {
        Steered steer;
        std::string said;  // the message up to "; the list is saved in"
    };
    const Misroute cases[] = {
        {{"a busy write of the new file", stored, false, "write", "", "error=EBUSY", 1},
         cannot + "Device or resource busy"},
        {{"a busy sync of the new file", stored, false, "fsync", "", "error=EBUSY", 1},
         cannot + "Device or resource busy"},
        {{"a busy owner of the new file", stored, false, "fchown", "", "error=EBUSY", 1, true},
         cannot + "Device or resource busy"},
        {{"every fresh name taken, for a new list", nullptr, false, "openat", "storage.dat.new.",
          "error=EEXIST", 100},
         cannot + nofree},
        // Only the step that takes the list's name means by EEXIST that
        // another session made the list.
        {{"a write of a new list's file that says EEXIST", nullptr, false, "write", "",
          "error=EEXIST", 1},
         cannot + "File exists"},
        {{"a sync of a new list's file that says EEXIST", nullptr, false, "fsync", "",
          "error=EEXIST", 1},
         cannot + "File exists"},
        {{"every fresh name taken, for the rename", stored, false, "openat", "storage.dat.new.",
          "error=EEXIST", 100},
         cannot + nofree},
        {{"every fresh name taken, for the old list's copy", stored, true, "openat",
          "storage.dat.old.", "error=EEXIST", 100},
         cannot + nofree},
    };
    for (const Misroute& c : cases) {
        SCOPED_TRACE(c.steer.what);
        if (c.steer.foreign && geteuid() != 0) {
            std::printf("skipped: %s needs root to give the list away\n", c.steer.what);
            continue;
        }
        testsupport::TempDir folder;
        Traced run = steered(strace, c.steer, folder);
        std::string rescue = dialogues::rescuein(run.result.err);
        EXPECT_EQ(run.result.err, c.said + "; the list is saved in " + rescue + "\n");
        EXPECT_EQ(run.result.status, 1);
        std::map<std::string, std::string> expected = {
            {rescue, c.steer.stored != nullptr ? newlist : "Zed\n"}};
        if (c.steer.stored != nullptr)
            expected["storage.dat"] = c.steer.stored;
        if (c.steer.secondlink)
            expected["copy.dat"] = c.steer.stored;
        EXPECT_EQ(run.result.files, expected);
    }
}

// A first list made through a claim of its name (a file system that can
// neither rename without replacing nor link) whose names did not reach the
// claim: the claim goes again, so that the next session finds no list
// rather than an empty one, and the names are in the rescue file. Where
// the claim cannot go, the message says that the list may be incomplete.
TEST(Claim, AClaimTheNamesDidNotReachIsRemovedOrSaid)
{
    std::string strace = strace_path();
    if (std::string reason = testsupport::strace_unusable(strace); !reason.empty())
        GTEST_SKIP() << reason;
    struct Case {
        const char* what;
        std::vector<std::string> inject;  // besides no rename without replacing, nor link
        const char* said;                 // after "tobrel: cannot save storage.dat: "
        bool claimleft;
    };
    const Case cases[] = {
        {"the rename over the claim fails",
         {"renameat:error=EIO:when=1"},
         "Input/output error",
         false},
        // The new file's fsync is the first, the claim's the second.
        {"the claim written into fails",
         {"renameat:error=EBUSY:when=1", "fsync:error=EIO:when=2"},
         "Input/output error",
         false},
        {"the claim's sync says EEXIST",
         {"renameat:error=EBUSY:when=1", "fsync:error=EEXIST:when=2"},
         "File exists",
         false},
        {"the claim cannot go",
         {"renameat:error=EIO:when=1", "unlinkat:error=EIO:when=1"},
         "Input/output error; the file may be incomplete",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir folder;
        std::vector<std::string> options = {"-e", "inject=renameat2:error=EINVAL:when=1", "-e",
                                            "inject=linkat:error=EPERM:when=1"};
        for (const std::string& each : c.inject) {
            options.push_back("-e");
            options.push_back("inject=" + each);
        }
        Traced run = traced(strace, folder, options);
        EXPECT_EQ(tampered(run.log, false).size(), 2 + c.inject.size());
        std::string rescue = dialogues::rescuein(run.result.err);
        ASSERT_NE(rescue, "") << run.result.err;
        EXPECT_EQ(run.result.err, std::string("tobrel: cannot save storage.dat: ") + c.said +
                                      "; the list is saved in " + rescue + "\n");
        EXPECT_EQ(run.result.status, 1);
        std::map<std::string, std::string> expected = {{rescue, "Zed\n"}};
        if (c.claimleft)
            expected["storage.dat"] = "";
        EXPECT_EQ(run.result.files, expected);
    }
}

// A close after the fsync of the same file cannot lose what the fsync
// reported as written, and no other descriptor of the save holds bytes of
// its own: a failed close is no failed save, on either way. Nor is a look
// at a file's status once the names are written.
TEST(Misroutes, NoCloseOfTheSaveNorALookAfterTheWriteFailsIt)
{
    std::string strace = strace_path();
    std::string reason = testsupport::strace_unusable(strace);
    if (!reason.empty())
        GTEST_SKIP() << reason;
    for (bool inplace : {false, true}) {
        SCOPED_TRACE(inplace ? "in place" : "by rename");
        testsupport::TempDir plain;
        prepare(plain, Path{"", inplace});
        std::vector<Row> rows = saverows(traced(strace, plain, {"-e", tracelist()}).log);
        // The in-place write starts at the lseek of the list to its start.
        bool written = false;
        for (const Row& row : rows) {
            written = written || row.call == "lseek";
            bool look =
                row.call == "newfstatat" && row.line.find("AT_EMPTY_PATH") != std::string::npos;
            if (row.call != "close" && !(written && look))
                continue;
            SCOPED_TRACE(row.line);
            testsupport::TempDir folder;
            prepare(folder, Path{"", inplace});
            std::string inject =
                "inject=" + row.call + ":error=EIO:when=" + std::to_string(row.when);
            Traced run = traced(strace, folder, {"-e", tracelist(), "-e", inject});
            EXPECT_EQ(tampered(run.log, false).size(), 1U);
            EXPECT_EQ(run.result.err, "");
            EXPECT_EQ(run.result.status, 0);
            std::map<std::string, std::string> expected = dialogues::only(newlist);
            if (inplace)
                expected["copy.dat"] = newlist;
            EXPECT_EQ(run.result.files, expected);
        }
    }
}
