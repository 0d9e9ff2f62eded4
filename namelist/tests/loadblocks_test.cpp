// loadfile over lines that fall on the edges of the blocks it reads the
// stream in (a mebibyte each): the names must be the lines of the file
// whatever the reading, and a save must give them back byte for byte.
#include "chains.hpp"
#include "screens.hpp"
#include "storage.hpp"

#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

struct Loaded {
    std::vector<std::string> names;
    int error = 0;
    std::string saved;
};

// Loads the bytes, saves the chain into memory and gives its names back,
// one at a time.
Loaded loadandsave(const std::string& bytes)
{
    Loaded loaded;
    lnode* first = load(bytes, loaded.error);
    loaded.saved = savedbytes(first);
    EXPECT_EQ(savedsize(first), loaded.saved.size());
    loaded.names = texts(first);
    releasenames(first);
    return loaded;
}

void expectlines(const std::string& bytes, const std::string& what)
{
    SCOPED_TRACE(what);
    Loaded loaded = loadandsave(bytes);
    std::vector<std::string> expected = screens::modelnames(bytes);
    EXPECT_EQ(loaded.error, 0);
    ASSERT_EQ(loaded.names.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); i++)
        ASSERT_EQ(loaded.names[i], expected[i]) << "name " << i;
    EXPECT_TRUE(loaded.saved == screens::lines(expected))
        << "the save differs from the names and their LFs";
}

// Lines of 31 bytes up to the given offset, then the tail; the last
// filler line is cut to end exactly there.
std::string upto(std::size_t offset, const std::string& tail)
{
    std::string bytes;
    bytes.reserve(offset + tail.size());
    for (int i = 0; bytes.size() + 32 <= offset; i++)
        bytes += "name" + std::to_string(1000000000 + i) + std::string(16, 'z') + "\n";
    std::string rest(offset - bytes.size(), 'f');
    if (!rest.empty())
        rest.back() = '\n';
    return bytes + rest + tail;
}

}  // namespace

TEST(LoadBlocks, LinesOnTheEdgesOfABlock)
{
    // The end of the first mebibyte, met at several distances: a line
    // across it, a CR LF split by it, a NUL on it, a line ending on it, an
    // empty line on it. Later edges fall where a block's first line
    // begins; the many lines below cross them.
    const std::string tails[] = {
        "across the edge\nBen\n",
        "Anna\r\nBen\r\n",
        "\r\n\r\n",
        std::string("An\0na\nBen\n", 10),
        "\n\nBen\n",
        "Anna",
        "\r",
        "x",
    };
    for (std::size_t before = 0; before <= 6; before++) {
        for (const std::string& tail : tails) {
            expectlines(upto(mebibyte - before, tail), "a mebibyte - " + std::to_string(before) +
                                                           ", tail of " +
                                                           std::to_string(tail.size()) + " bytes");
            if (HasFailure())
                return;
        }
    }
}

TEST(LoadBlocks, AFileThatEndsOnTheEdgeOfABlock)
{
    for (std::size_t size = mebibyte - 3; size <= mebibyte + 2; size++) {
        std::string withlf = upto(size - 5, "Anna\n");
        std::string without = upto(size - 4, "Anna");
        expectlines(withlf, "ending in LF at " + std::to_string(size));
        expectlines(without, "ending without LF at " + std::to_string(size));
    }
}

TEST(LoadBlocks, LongLinesStayWhole)
{
    std::string longest(3 * mebibyte + 17, 'q');
    expectlines(longest + "\n", "one line of three mebibytes");
    expectlines(longest, "one line of three mebibytes without LF");
    expectlines("Anna\n" + longest + "\nBen\n" + longest + "\r\n", "two long lines among short");
    expectlines(upto(mebibyte - 100, std::string(mebibyte, 'w') + "\nBen\n"),
                "a line of a mebibyte from near the end of a block");
    expectlines(std::string(mebibyte - 1, 'e') + "\n", "a line that fills a block with its LF");
    expectlines(std::string(mebibyte - 1, 'e'), "a line that fills a block without LF");
    std::string cut = std::string(2 * mebibyte, 'c');
    cut[mebibyte + 5] = '\r';
    expectlines(cut + "\nBen\n", "a CR in the second mebibyte of a long line");
}

TEST(LoadBlocks, ManyShortLines)
{
    std::string bytes;
    for (int i = 0; i < 300000; i++)
        bytes += std::string(static_cast<std::size_t>(i % 32), static_cast<char>('a' + i % 26)) +
                 (i % 7 == 0 ? "\r\n" : "\n");
    expectlines(bytes, "300,000 lines of 0 to 31 letters");
}

TEST(LoadBlocks, AnEmptyStreamIsAnEmptyChain)
{
    Loaded loaded = loadandsave("");
    EXPECT_EQ(loaded.error, 0);
    EXPECT_TRUE(loaded.names.empty());
    EXPECT_EQ(loaded.saved, "");
}

// The reader scans 64 bytes at a time and hands the digest a kibibyte
// before it scans it: lines of every length that end, and break at a CR
// or a NUL, anywhere among them, and files that end anywhere, load as
// the model reads them, and their digest is the file's.
TEST(LoadBlocks, LinesEndingAnywhereInTheScansSteps)
{
    // A fixed seed: the same bytes on every run, so that a failure replays.
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp)
    std::mt19937 random(31);
    const char alphabet[] = {'a', 'b', '\n', '\n', '\r', '\0', '\x7f', '\xff'};
    for (std::size_t size : {0, 1, 63, 64, 65, 127, 128, 1023, 1024, 1025, 3000, 70000}) {
        for (std::size_t odds : {3, 8, 40}) {
            std::string bytes(size, 'x');
            for (char& c : bytes)
                c = random() % odds == 0 ? alphabet[random() % sizeof alphabet]
                                         : static_cast<char>('A' + random() % 26);
            expectlines(bytes, std::to_string(size) + " bytes, one in " + std::to_string(odds) +
                                   " drawn among line ends");
            linedigest whole;
            whole.add(bytes.data(), bytes.size());
            std::FILE* stream = testsupport::stream_of(bytes);
            int error = -1;
            std::uint64_t digest = 0;
            lnode* first = loadfile(stream, error, &digest);
            (void)std::fclose(stream);
            EXPECT_EQ(digest, whole.value()) << size << " bytes";
            releasenames(first);
        }
    }
}

// A line longer than what is left of its block moves on to a block of its
// own; the pages its beginning filled in the block before go back, as no
// name is stored there again. The peak memory of a list with lines of a
// mebibyte among short ones stays so within the bound of the sort's.
TEST(LoadBlocks, ThePagesALongLineLeftBehindAreGivenBack)
{
    std::string file;
    for (int i = 0; file.size() < mebibyte / 2; i++)
        file += "name" + std::to_string(i) + "\n";
    file += std::string(3 * mebibyte, 'l') + "\ntail\n";
    lnode* first = load(file);
    const lnode* beforelong = first;
    while (beforelong->next->next->next != nullptr)
        beforelong = beforelong->next;
    ASSERT_EQ(std::strlen(beforelong->next->name), 3 * mebibyte);

    // From the second page past the last short name of that block on, for
    // a quarter of a mebibyte: pages the long line's beginning filled.
    EXPECT_EQ(residentafter(beforelong->name, mebibyte / 4), 0U)
        << "pages the long line left behind";
    releasenames(first);
}

// A list loaded again once its elements went back takes those elements,
// not fresh memory: a loop that loads and releases, as a fuzzer does,
// would otherwise grow without end. More lines than a block of elements
// holds, so that the second load uses up what is left of the block.
TEST(LoadBlocks, ALoadAfterAReleaseTakesTheElementsReleased)
{
    std::string bytes;
    for (int i = 0; i < 200000; i++)
        bytes.append("n").append(std::to_string(i)).append("\n");
    std::set<const lnode*> seen;
    lnode* loaded = load(bytes);
    for (const lnode* element = loaded; element != nullptr; element = element->next)
        seen.insert(element);
    releasenames(loaded);
    std::size_t fresh = 0;
    for (int round = 0; round < 3; round++) {
        loaded = load(bytes);
        for (const lnode* element = loaded; element != nullptr; element = element->next)
            fresh += seen.insert(element).second ? 1 : 0;
        releasenames(loaded);
    }
    // What was left of the last block, two mebibytes of elements at most,
    // before the first release may go out once; nothing more.
    const std::size_t block = (std::size_t{2} << 20) / sizeof(lnode);
    EXPECT_LE(fresh, block) << "elements taken from fresh memory";
}

// Where a kibibyte of lines ends in LFs only, the reader lists where they
// are, eight a stride at once and more where a stride holds more, before
// it takes the lines: strides of up to 64 LFs, LFs on a stride's last
// byte, a line cut at a CR before such a kibibyte, whose LF is met there,
// and a lone CR among LFs, load as the model reads them.
TEST(LoadBlocks, KibibytesOfLFsOnly)
{
    // A fixed seed: the same bytes on every run, so that a failure replays.
    // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp)
    std::mt19937 random(64);
    for (std::size_t size : {64, 1024, 3000, 70000}) {
        for (std::size_t odds : {1, 2, 5, 9, 17, 64}) {
            std::string bytes(size, 'x');
            for (char& c : bytes)
                c = random() % odds == 0 ? '\n' : static_cast<char>('a' + random() % 26);
            expectlines(bytes,
                        std::to_string(size) + " bytes, one in " + std::to_string(odds) + " an LF");
        }
    }
    std::string cut = std::string(1000, 'a') + "\r" + std::string(100, 'b') + "\nBen\n";
    expectlines(cut + std::string(1024, 'c') + "\nCarl\r\nDora\n",
                "a CR before a kibibyte of LFs only, and one after it");
    // A single CR among a kibibyte's LFs, at each byte of a stride.
    std::string lines;
    for (int i = 0; lines.size() < 3000; i++)
        lines += std::string(static_cast<std::size_t>(i % 13), 'd') + "\n";
    for (std::size_t at = 1024 + 128; at < 1024 + 192; at++) {
        std::string bytes = lines;
        bytes[at] = '\r';
        expectlines(bytes, "a CR at byte " + std::to_string(at));
    }
}
