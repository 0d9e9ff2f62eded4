// writelines, which the save writes a chain's lines to a descriptor with,
// and the digest the load takes of the bytes it reads: the lines as their
// bytes from the descriptor's offset, through short writes and signals,
// the errno of a write that fails; one digest however the bytes come in
// blocks, the load's equal to one taken of the file read again.
#include "chains.hpp"
#include "screens.hpp"

#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// The bytes writelines leaves in a fresh file, behind what it held.
std::string writtenafter(const std::string& before, lnode* first, int& error)
{
    testsupport::TempDir folder;
    std::string path = folder.file("lines");
    testsupport::write_file(path, before);
    int fd = open(path.c_str(), O_WRONLY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(lseek(fd, 0, SEEK_END), static_cast<off_t>(before.size()));
    error = writelines(first, fd);
    EXPECT_EQ(close(fd), 0);
    return testsupport::read_file(path);
}

}  // namespace

TEST(Writelines, TheNamesBytesAsTheyAreFromTheOffset)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"no names", {}},
        {"two names", {"Anna", "Ben"}},
        {"an empty name among others", {"Anna", "", "Ben"}},
        {"control bytes, DEL and bytes above 127",
         {"\x1b[2J", "\x1b]0;title\x07", "a\tb", "\x7f\x80\x9b\xa8\xff"}},
        {"names longer than the buffer", {std::string(70000, 'l'), "x", std::string(200000, 'm')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> names = c.names;
        lnode* first = chain(names);
        int error = -1;
        std::string file = writtenafter("kept\n", first, error);
        EXPECT_EQ(error, 0);
        EXPECT_TRUE(file == "kept\n" + screens::lines(c.names)) << file.size() << " bytes";
        release(first);
    }
}

TEST(Writelines, GivesTheErrnoOfTheWriteThatFailed)
{
    std::vector<std::string> names = {"Anna", "Ben"};
    lnode* first = chain(names);
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_EQ(writelines(first, full), ENOSPC);
    (void)close(full);
    int readonly = open("/dev/null", O_RDONLY);
    ASSERT_GE(readonly, 0);
    EXPECT_EQ(writelines(first, readonly), EBADF);
    (void)close(readonly);
    release(first);
}

namespace {

void interrupted(int) {}

}  // namespace

// A pipe read slowly takes part of each write, and a signal without
// SA_RESTART breaks off the writes that wait: every byte still arrives,
// once and in order.
TEST(Writelines, GoesOnAfterShortWritesAndSignals)
{
    std::vector<std::string> names;
    names.reserve(100000);
    for (int i = 0; i < 100000; i++)
        names.push_back("name" + std::to_string(i));
    lnode* first = chain(names);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);

    struct sigaction alarm {};
    alarm.sa_handler = interrupted;
    struct sigaction was {};
    ASSERT_EQ(sigaction(SIGALRM, &alarm, &was), 0);
    // Every millisecond while the lines go out.
    itimerval often{{0, 1000}, {0, 1000}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &often, nullptr), 0);

    std::string received;
    std::thread reader([&] {
        // The signals go to the writer only.
        sigset_t alarms;
        sigemptyset(&alarms);
        sigaddset(&alarms, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarms, nullptr);
        char bytes[1000];
        for (ssize_t got; (got = read(ends[0], bytes, sizeof bytes)) != 0;) {
            if (got > 0)
                received.append(bytes, static_cast<std::size_t>(got));
            usleep(20);
        }
    });
    int error = writelines(first, ends[1]);
    itimerval off{};
    (void)setitimer(ITIMER_REAL, &off, nullptr);
    (void)sigaction(SIGALRM, &was, nullptr);
    (void)close(ends[1]);
    reader.join();
    (void)close(ends[0]);

    EXPECT_EQ(error, 0);
    EXPECT_TRUE(received == screens::lines(names)) << received.size() << " bytes";
    release(first);
}

namespace {

std::uint64_t digestof(const std::string& bytes, const std::vector<std::size_t>& splits)
{
    linedigest digest;
    std::size_t at = 0;
    for (std::size_t split : splits) {
        digest.add(bytes.data() + at, split - at);
        at = split;
    }
    digest.add(bytes.data() + at, bytes.size() - at);
    return digest.value();
}

// Bytes that tell where they lie, so that a stripe taken twice or a lane
// mixed up changes them.
std::string sample(std::size_t length)
{
    std::string bytes(length, ' ');
    for (std::size_t i = 0; i < length; i++)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

}  // namespace

TEST(Linedigest, TheSameBytesInAnySplitGiveOneValue)
{
    for (std::size_t length : {0, 1, 7, 31, 32, 33, 64, 100, 1000}) {
        std::string bytes = sample(length);
        std::uint64_t whole = digestof(bytes, {});
        std::vector<std::size_t> everybyte;
        for (std::size_t i = 0; i < length; i++)
            everybyte.push_back(i);
        EXPECT_EQ(digestof(bytes, everybyte), whole) << length << " bytes, a byte at a time";
        for (std::size_t split = 0; split <= length; split++) {
            EXPECT_EQ(digestof(bytes, {split}), whole) << length << " bytes split at " << split;
        }
        if (length >= 64) {
            EXPECT_EQ(digestof(bytes, {3, 3, 35, 40, 63}), whole) << length << " bytes in six";
        }
    }
}

TEST(Linedigest, TellsBytesApart)
{
    const std::string bytes = sample(100);
    std::vector<std::string> others = {"", std::string(1, '\0'), std::string(32, '\0'),
                                       bytes.substr(0, 99), bytes + '\0'};
    // Every byte changed by one, and two bytes that swap places.
    for (std::size_t at : {0, 7, 8, 31, 32, 63, 96, 99}) {
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] + 1);
        others.push_back(changed);
    }
    std::string swapped = bytes;
    std::swap(swapped[3], swapped[40]);
    others.push_back(swapped);
    // The top bit of two words flipped alike, which a digest that only
    // multiplies would lose.
    std::string twotops = bytes;
    twotops[7] = static_cast<char>(twotops[7] ^ 0x80);
    twotops[39] = static_cast<char>(twotops[39] ^ 0x80);
    others.push_back(twotops);
    std::vector<std::uint64_t> values = {digestof(bytes, {})};
    for (const std::string& other : others)
        values.push_back(digestof(other, {}));
    for (std::size_t i = 0; i < values.size(); i++) {
        for (std::size_t j = i + 1; j < values.size(); j++) {
            EXPECT_NE(values[i], values[j]) << "texts " << i << " and " << j;
        }
    }
}

// The load's digest is taken in its scan, block by block, before a NUL
// ends a line over its LF or CR: it equals the digest of the file's bytes
// read again.
TEST(Linedigest, TheLoadsDigestIsTheFilesBytes)
{
    std::string manylines;
    for (int i = 0; i < 100000; i++)
        manylines += "name" + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
    using namespace std::string_literals;
    const std::string files[] = {
        ""s,
        "Anna\nBen\n"s,
        "Anna\r\nBen\0Carl\nlast"s,
        std::string(3 << 20, 'x') + "\nshort\n",
        manylines,
    };
    for (const std::string& bytes : files) {
        SCOPED_TRACE(std::to_string(bytes.size()) + " bytes");
        std::FILE* stream = testsupport::stream_of(bytes);
        int error = -1;
        std::uint64_t digest = 0;
        lnode* first = loadfile(stream, error, &digest);
        (void)std::fclose(stream);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(digest, digestof(bytes, {}));
        releasenames(first);
    }
}
