// storage.dat as tobrel loads and saves it, and the line cutting.
#include "process.hpp"
#include "screens.hpp"
#include "storage.hpp"
#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

using namespace screens;

// The cut is made in place: the pointer handed back is the one passed in, and the text ends at its
// first CR or LF, whichever comes first.
TEST(RemoveCRLF, EndsTheTextAtItsFirstLineEnd)
{
    struct Case {
        std::string text;
        std::string cut;
    };
    const Case cases[] = {
        {"Anna\n", "Anna"}, {"Anna\r\n", "Anna"}, {"Anna", "Anna"}, {"\r\n", ""},
        {"\n", ""},         {"An\rna\n", "An"},   {"", ""},         {"a b\tc\n", "a b\tc"},
    };
    for (const Case& c : cases) {
        // The function takes a writable buffer and the cases are const, so each one is copied
        // first.
        std::string text = c.text;
        char* result = removeCRLF(text.data());
        EXPECT_EQ(result, text.data());
        // Read through the pointer, the text stops at the NUL; the string object itself still has
        // its old size, so comparing that would fail for a text that was cut.
        EXPECT_EQ(std::string(result), c.cut) << testsupport::visible(c.text);
    }
}

namespace {

// 26 letters and 4 digits make 30 characters; one more makes 31, and 14 more make 45. Each is
// built from the one above, so their order matters.
const std::string name30 = "abcdefghijklmnopqrstuvwxyz0123";
const std::string name31 = name30 + "4";
const std::string name45 = name31 + "56789ABCDEFGHI";

struct Case {
    const char* what;
    // nullopt starts the run without a storage.dat, while an empty string starts it with an empty
    // one.
    std::optional<std::string> stored;
    std::string shown;  // the list the first menu shows
    std::string saved;  // storage.dat after a session that edited the list
};

// Adds a name and removes it again: the list is as loaded, but it was
// edited, so it is saved.
std::string editedback(const Case& c)
{
    // An add to an empty list asks for no position, so the "1" is left out there. Otherwise Zed
    // goes in at position 1, and in both scripts it is removed from there. A list of one empty
    // name saves as "\n", not as "", and so rightly gets the longer script.
    return c.saved.empty() ? "a\nZed\nr\n1\nx\n" : "a\nZed\n1\nr\n1\nx\n";
}

}  // namespace

// Each case takes three runs: one that only looks, one that edits the same starting file, and one
// that starts from the expected saved bytes.
TEST(Storage, LoadsAndSavesEveryKindOfLine)
{
    // The case with a NUL gives its length, 6 bytes for the first line and 4 for the second,
    // because a plain literal would end at the NUL.
    const Case cases[] = {
        {"empty file", "", list({}), ""},
        {"absent file", std::nullopt, list({}), ""},
        {"two lines", "Anna\nBen\n", list({"Anna", "Ben"}), "Anna\nBen\n"},
        {"last line without line end", "Anna\nBen", list({"Anna", "Ben"}), "Anna\nBen\n"},
        {"an empty line", "Anna\n\nBen\n", list({"Anna", "", "Ben"}), "Anna\n\nBen\n"},
        {"CR LF lines", "Anna\r\nBen\r\n", list({"Anna", "Ben"}), "Anna\nBen\n"},
        {"a line of only CR LF", "\r\n", list({""}), "\n"},
        {"a CR inside a line", "An\rna\n", list({"An"}), "An\n"},
        {"30 characters", name30 + "\n", list({name30}), name30 + "\n"},
        {"31 characters", name31 + "\nBen\n", list({name31, "Ben"}), name31 + "\nBen\n"},
        {"45 characters", name45 + "\n", list({name45}), name45 + "\n"},
        {"blanks inside a line", "Anna Smith\n  Ben\t \n", list({"Anna Smith", "  Ben\t "}),
         "Anna Smith\n  Ben\t \n"},
        {"a NUL byte", std::string("An\0na\nBen\n", 10), list({"An", "Ben"}), "An\nBen\n"},
        {"a very long line", std::string(100000, 'q') + "\nBen\n",
         list({std::string(100000, 'q'), "Ben"}), std::string(100000, 'q') + "\nBen\n"},
    };
    for (const Case& c : cases) {
        // Looking at the list leaves its file as it was, or absent.
        testsupport::Run launch{.program = PROGRAM_PATH, .input = "x\n"};
        if (c.stored)
            launch.files = {{"storage.dat", *c.stored}};
        testsupport::Result viewed = testsupport::run(launch);
        // The screen reads as it shows.
        // NOLINTNEXTLINE(performance-inefficient-string-concatenation)
        EXPECT_EQ(viewed.out, menu + c.shown + choice) << c.what;
        EXPECT_EQ(viewed.status, 0) << c.what;
        EXPECT_EQ(viewed.err, "") << c.what;
        EXPECT_EQ(viewed.files, launch.files) << c.what;

        launch.input = editedback(c);
        testsupport::Result edited = testsupport::run(launch);
        EXPECT_EQ(edited.status, 0) << c.what;
        EXPECT_EQ(edited.err, "") << c.what;
        // This must stop the test on failure, since at() below throws when the file is absent.
        ASSERT_EQ(edited.files.count("storage.dat"), 1u) << c.what;
        EXPECT_EQ(edited.files.at("storage.dat"), c.saved) << c.what;
        EXPECT_EQ(edited.files.size(), 1u) << c.what << ": a file was left behind";

        // What was saved loads as the same list and saves as the same bytes.
        testsupport::Result again = testsupport::run(
            {.program = PROGRAM_PATH, .input = editedback(c), .files = {{"storage.dat", c.saved}}});
        // NOLINTNEXTLINE(performance-inefficient-string-concatenation)
        EXPECT_EQ(again.out.substr(0, (menu + c.shown + choice).size()), menu + c.shown + choice)
            << c.what << " (round trip)";
        EXPECT_EQ(again.files.at("storage.dat"), c.saved) << c.what << " (round trip)";
    }
}

TEST(Storage, SavingAnEmptyListLeavesAnEmptyFile)
{
    testsupport::Result r = testsupport::run(
        {.program = PROGRAM_PATH, .input = "r\n1\nx\n", .files = {{"storage.dat", "Anna\n"}}});
    // The removal message ends without a line end, so the next menu follows it directly.
    EXPECT_EQ(r.out, screen({"Anna"}) + removal + "Removing element 1 (start)" + screen({}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.files.at("storage.dat"), "");
}

TEST(Storage, ATyped31CharacterNameComesBackAsOneName)
{
    // Both runs share this folder, so the second loads what the first saved.
    testsupport::TempDir dir;
    testsupport::Result added = testsupport::run(
        {.program = PROGRAM_PATH, .input = "a\n" + name31 + "\nx\n", .dir = dir.path()});
    EXPECT_EQ(added.out, screen({}) + name + "Added " + name31 + " to list" + screen({name31}));
    EXPECT_EQ(testsupport::read_file(dir.file("storage.dat")), name31 + "\n");

    testsupport::Result loaded =
        testsupport::run({.program = PROGRAM_PATH, .input = "x\n", .dir = dir.path()});
    EXPECT_EQ(loaded.out, screen({name31}));
    EXPECT_EQ(testsupport::read_file(dir.file("storage.dat")), name31 + "\n");
}

// A read that fails after some lines is no end of the list: the load says
// so, and the list is not saved back shortened.
TEST(Storage, AReadErrorPartWayIsNoEndOfTheList)
{
    struct Source {
        std::string bytes;
        std::size_t at = 0;
    };
    // The members left null give the stream no write, seek or close function; closing it leaves
    // the source alone.
    cookie_io_functions_t io{};
    io.read = [](void* cookie, char* buffer, std::size_t size) -> ssize_t {
        auto* source = static_cast<Source*>(cookie);
        // Returning 0 here would mean end of file; -1 with errno set makes it a read error. With a
        // buffer of 9 bytes or more, the first call hands over both lines and the next one fails.
        if (source->at == source->bytes.size()) {
            errno = EIO;
            return -1;
        }
        std::size_t length = std::min(size, source->bytes.size() - source->at);
        source->bytes.copy(buffer, length, source->at);
        source->at += length;
        return static_cast<ssize_t>(length);
    };
    // Declared before the stream is opened and alive until it is closed, as the stream holds only
    // its address.
    Source source{.bytes = "Anna\nBen\n"};
    std::FILE* stream = fopencookie(&source, "r", io);
    ASSERT_NE(stream, nullptr);
    int error = 0;
    (void)loadfile(stream, error);
    EXPECT_EQ(error, EIO);
    (void)std::fclose(stream);
}
