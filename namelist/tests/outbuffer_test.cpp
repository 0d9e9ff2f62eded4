// The list, the walk of lget and the save as they leave through a buffer of
// 64 KiB: lines across its edge, lines longer than the buffer, names of
// every length around the chunks they are copied in, names that end where
// readable memory ends, the order with what the stream got before and
// after, and the save's writes a full buffer each.
#include "chains.hpp"
#include "dialogues.hpp"
#include "namechain.hpp"
#include "screens.hpp"
#include "storage.hpp"

#include "process.hpp"
#include "strace.hpp"
#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// The buffer's size: lines are written to their stream whenever it fills.
constexpr std::size_t buffer = std::size_t{1} << 16;

// Shows and saves the names, and expects every byte in its place.
void expectwhole(std::vector<std::string> names, const std::string& what)
{
    SCOPED_TRACE(what);
    const std::vector<std::string> texts = names;
    lnode* first = chain(names);
    std::string list = printed([&] { showlist(first); });
    EXPECT_TRUE(list == screens::list(texts))
        << "the list differs, " << list.size() << " bytes against " << screens::list(texts).size();
    std::string file = savedbytes(first);
    EXPECT_TRUE(file == screens::lines(texts))
        << "the save differs, " << file.size() << " bytes against " << screens::lines(texts).size();
    EXPECT_EQ(savedsize(first), screens::lines(texts).size());
    release(first);
}

}  // namespace

TEST(OutBuffer, ALineAcrossTheEdgeOfTheBuffer)
{
    // The frame line takes 24 bytes, "1) '" four more and "'\n" two: a
    // first name of the buffer less 30 ends its line on the edge.
    for (std::size_t length = buffer - 34; length <= buffer - 26; length++)
        expectwhole({std::string(length, 'a'), "Ben", "Carl"},
                    "a first name of " + std::to_string(length) + " bytes");
    // The save has no frame: a name of the buffer less one ends on the
    // edge with its LF.
    for (std::size_t length = buffer - 3; length <= buffer + 1; length++)
        expectwhole({std::string(length, 's'), "Ben"},
                    "a first name of " + std::to_string(length) + " bytes, saved");
}

TEST(OutBuffer, NamesLongerThanTheBuffer)
{
    expectwhole({"Anna", std::string(mebibyte, 'm'), "Ben", std::string(3 * mebibyte + 5, 'n'), ""},
                "names of one and three mebibytes among short ones");
    expectwhole({std::string(2 * mebibyte, 'x')}, "a single name of two mebibytes");
}

TEST(OutBuffer, ManyBuffersOfShortLines)
{
    std::vector<std::string> names;
    names.reserve(200000);
    for (int i = 0; i < 200000; i++)
        names.emplace_back(static_cast<std::size_t>(i % 41), static_cast<char>('A' + i % 58));
    expectwhole(names, "200,000 names of 0 to 40 bytes");
}

namespace {

// Lengths on both sides of the chunks a name is copied in, 8 and 16 bytes,
// and of the two and four chunks the line writer takes in one piece.
const std::size_t lengths[] = {0,  1,  7,  8,  9,  15, 16, 17, 31, 32,  33,
                               47, 48, 49, 63, 64, 65, 79, 80, 81, 100, 4095};

// A name of the length whose bytes tell where in it they are, so that a
// part copied twice or left out shows even where the length comes out
// right.
std::string counting(std::size_t length)
{
    std::string text(length, ' ');
    for (std::size_t i = 0; i < length; i++)
        text[i] = static_cast<char>('a' + i % 26);
    return text;
}

// A chain of Anna, the name and Ben, shown and saved.
void expectbetween(char* name, const std::string& text)
{
    lnode* first = ladd(nullptr, const_cast<char*>("Anna"));
    ladd(ladd(first, name), const_cast<char*>("Ben"));
    const std::vector<std::string> texts = {"Anna", text, "Ben"};
    EXPECT_TRUE(printed([&] { showlist(first); }) == screens::list(texts));
    EXPECT_TRUE(savedbytes(first) == screens::lines(texts));
    release(first);
}

}  // namespace

TEST(OutBuffer, NamesOfEveryLengthAroundTheChunks)
{
    for (std::size_t length : lengths) {
        std::string text = counting(length);
        // From each byte of a chunk on, so that the name starts and ends
        // anywhere in one.
        for (std::size_t start = 0; start < 16; start++) {
            SCOPED_TRACE("a name of " + std::to_string(length) + " bytes from byte " +
                         std::to_string(start));
            std::string bytes = std::string(start, '-') + text;
            expectbetween(bytes.data() + start, text);
        }
    }
}

// A read past the NUL into the next page would fault, so every length is
// shown and saved whole without it, the NUL in the last byte of the page
// or up to two chunks before it.
TEST(OutBuffer, NamesThatEndAtTheEndOfReadableMemory)
{
    Guarded memory;
    for (std::size_t length : lengths) {
        for (std::size_t gap = 0; gap <= 64 && length + gap < memory.page; gap++) {
            SCOPED_TRACE("a name of " + std::to_string(length) + " bytes, its NUL " +
                         std::to_string(gap) + " bytes before the end of the page");
            std::string text = counting(length);
            expectbetween(memory.atend(text + std::string(gap, '\0')), text);
        }
    }
}

// Through the program: names of the lengths around the chunks, shown and
// saved after an edit and after a sort.
TEST(OutBuffer, TheProgramShowsAndSavesNamesOfEveryLength)
{
    const std::vector<std::string> stored = {
        std::string(200, 'i'), std::string(65, 'h'), std::string(64, 'g'),
        std::string(63, 'f'),  std::string(32, 'e'), std::string(31, 'd'),
        std::string(17, 'c'),  std::string(16, 'b'), std::string(15, 'a')};
    std::vector<std::string> zed = stored;
    zed.insert(zed.begin(), "Zed");
    const std::vector<std::string> sorted(stored.rbegin(), stored.rend());
    auto shown = [](const std::vector<std::string>& names) {
        return screens::menu + screens::list(names) + screens::choice;
    };
    const dialogues::Case cases[] = {
        {"Zed added first", screens::lines(stored), dialogues::zedfirst,
         shown(stored) + screens::name + screens::position + shown(zed), screens::lines(zed)},
        {"sorted", screens::lines(stored), "s\nx\n", shown(stored) + shown(sorted),
         screens::lines(sorted)},
    };
    for (const dialogues::Case& c : cases)
        dialogues::check(c);
}

TEST(OutBuffer, KeepsItsPlaceAmongOtherOutput)
{
    std::vector<std::string> texts(100000, "name");
    lnode* first = chain(texts);
    std::string list = printed([&] {
        std::printf("before ");
        showlist(first);
        std::printf("between ");
        (void)lget(first, 3);
        std::printf("after");
    });
    std::string expected = "before " + screens::list(std::vector<std::string>(100000, "name")) +
                           "between  --- Getting element 3 ---\n2) name\n1) name\nafter";
    EXPECT_TRUE(list == expected) << testsupport::visible(list.substr(list.size() - 80));
    release(first);
}

TEST(OutBuffer, TheWalkOfLgetAcrossBuffers)
{
    std::vector<std::string> texts;
    texts.reserve(150000);
    for (int i = 0; i < 150000; i++)
        texts.push_back("walker" + std::to_string(i));
    std::vector<std::string> names = texts;
    lnode* first = chain(names);
    lnode* reached = nullptr;
    std::string walk = printed([&] { reached = lget(first, 150000); });
    std::string expected = " --- Getting element 150000 ---\n";
    for (int i = 0; i < 149999; i++)
        expected += std::to_string(149999 - i) + ") walker" + std::to_string(i) + "\n";
    EXPECT_TRUE(walk == expected) << walk.size() << " bytes against " << expected.size();
    ASSERT_NE(reached, nullptr);
    EXPECT_STREQ(reached->name, "walker149999");
    release(first);
}

TEST(OutBuffer, NumbersAsTheSignedPositionsThePrintShowed)
{
    std::vector<std::string> texts = {"Anna", "Ben", "Carl"};
    lnode* first = chain(texts);
    EXPECT_EQ(printed([&] { (void)lget(first, 4294967295u); }),
              " --- Getting element -1 ---\n-2) Anna\n-3) Ben\n");
    EXPECT_EQ(printed([&] { (void)lget(first, 2147483648u); }),
              " --- Getting element -2147483648 ---\n2147483647) Anna\n2147483646) Ben\n");
    EXPECT_EQ(printed([&] { (void)lget(first, 2147483647u); }),
              " --- Getting element 2147483647 ---\n2147483646) Anna\n2147483645) Ben\n");
    release(first);
}

// Through the program: a list of many buffers into a full standard output
// is reported once, and the list is still saved.
TEST(OutBuffer, AFullStandardOutputOfAnyLengthIsReported)
{
    std::string stored;
    for (int i = 0; i < 200000; i++)
        stored += "name" + std::to_string(i) + "\n";
    testsupport::Result r = testsupport::run({.program = PROGRAM_PATH,
                                              .input = "x\n",
                                              .files = {{"storage.dat", stored}},
                                              .stdout_path = "/dev/full",
                                              .timeout = std::chrono::seconds(30)});
    EXPECT_EQ(r.err, "tobrel: standard output: No space left on device\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.files == dialogues::only(stored));
}

// Through the program under strace: the save hands the list to its file a
// full buffer at a time, each in one write, and not in two at the edge of
// a buffer of the C library's.
TEST(OutBuffer, TheSaveWritesEachFullBufferInOneCall)
{
    std::string strace = testsupport::strace_path();
    if (std::string reason = testsupport::strace_unusable(strace); !reason.empty())
        GTEST_SKIP() << reason;
    std::string stored;
    for (int i = 0; i < 100000; i++)
        stored += "name" + std::to_string(i) + "\n";
    testsupport::TempDir folder;
    testsupport::TempDir logs;
    testsupport::write_file(folder.file("storage.dat"), stored);
    std::string log = logs.file("log");
    testsupport::Result r = testsupport::run(testsupport::traced_run(
        strace, log, {"-e", "trace=write"},
        {.program = PROGRAM_PATH, .input = dialogues::zedfirst, .dir = folder.path()}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(testsupport::read_file(folder.file("storage.dat")) == "Zed\n" + stored);
    std::size_t writes = 0;
    for (const testsupport::TracedCall& call :
         testsupport::traced_calls(testsupport::read_file(log)))
        if (call.first != "1" && call.first != "2")
            writes++;
    // A buffer goes out when the next line no longer fits: a few bytes
    // short of full.
    std::size_t saved = stored.size() + 4;
    EXPECT_LE(writes, saved / (buffer - 64) + 1) << saved << " bytes saved";
}
