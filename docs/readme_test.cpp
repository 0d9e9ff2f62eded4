// The README's transcripts, run as a reader runs them: the commands of one
// console block in one fresh folder, in order, each one's output compared
// byte for byte with the lines shown under it. Every command shows its
// output through cat -A, so that no byte, a trailing blank included, can
// hide from the reader or from this comparison.
#include "process.hpp"
#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A command, the lines the README shows under it, and its line there.
struct Command {
    int line;
    std::string text;
    std::string shown;
};
using Transcript = std::vector<Command>;

// The README names the programs of the default build; the test runs those
// of its own build, whichever that is.
const std::string readme_build = "build/default/";

const char* const programs[] = {
    "namelist/tobrel",
    "chains/zorbel/zorbel",
    "chains/chainthree/chainthree",
    "chains/chainfive/chainfive",
    "calcs/peltrin/peltrin",
    "calcs/vasket/vasket",
    "calcs/miraxo/miraxo",
    "calcs/charstep/charstep",
    "calcs/heapfour/heapfour",
};

// The console blocks of a Markdown text: a line "$ command", then the lines
// it prints, until the next command or the closing fence.
std::vector<Transcript> transcripts(const std::string& markdown)
{
    std::vector<Transcript> found;
    bool inside = false;
    int number = 0;
    for (std::size_t start = 0; start < markdown.size();) {
        std::size_t end = markdown.find('\n', start);
        if (end == std::string::npos)
            end = markdown.size();
        const std::string line = markdown.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!inside) {
            if (line == "```console") {
                inside = true;
                found.emplace_back();
            }
            continue;
        }
        if (line == "```") {
            inside = false;
        } else if (line.starts_with("$ ")) {
            found.back().push_back({number, line.substr(2), ""});
        } else if (found.back().empty()) {
            throw std::runtime_error("line " + std::to_string(number) +
                                     ": output before the first command of its block");
        } else {
            found.back().back().shown += line + "\n";
        }
    }
    if (inside)
        throw std::runtime_error("a console block is not closed");
    return found;
}

// The command as this build runs it.
std::string local(std::string command)
{
    const std::string here = std::string(BUILD_PATH) + "/";
    for (std::size_t at = command.find(readme_build); at != std::string::npos;
         at = command.find(readme_build, at + here.size()))
        command.replace(at, readme_build.size(), here);
    return command;
}

// The output as a page shows it, its last line ended whatever the output
// did; cat -A tells the two apart by the $ it puts before each line end.
std::string paged(const std::string& out)
{
    if (out.empty() || out.back() == '\n')
        return out;
    return out + "\n";
}

// Runs every command of a transcript in one fresh folder, as sh runs it.
void check(const Transcript& transcript)
{
    testsupport::TempDir dir;
    for (const Command& command : transcript) {
        SCOPED_TRACE("README.md:" + std::to_string(command.line) + ": $ " + command.text);
        auto result = testsupport::run(
            {.program = "/bin/sh", .args = {"-c", local(command.text)}, .dir = dir.path()});
        EXPECT_EQ(paged(result.out), command.shown);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

std::vector<Transcript> readme()
{
    return transcripts(testsupport::read_file(README_PATH));
}

TEST(ReadmeTranscripts, EachProgramHasOneAndEveryByteShows)
{
    const auto found = readme();
    for (const char* program : programs) {
        bool named = false;
        for (const Transcript& transcript : found)
            for (const Command& command : transcript)
                named = named || command.text.find(readme_build + program) != std::string::npos;
        EXPECT_TRUE(named) << program << " has no transcript in README.md";
    }
    for (const Transcript& transcript : found)
        for (const Command& command : transcript)
            EXPECT_TRUE(command.text.ends_with("| cat -A") || command.text.starts_with("cat -A "))
                << "README.md:" << command.line << ": not shown through cat -A: " << command.text;
}

TEST(ReadmeTranscripts, ShowWhatTheirCommandsPrint)
{
    for (const Transcript& transcript : readme())
        check(transcript);
}

// What the output must be to match what the README shows: its bytes, with
// the line end a page adds after a last line that has none.
TEST(ReadmeTranscripts, MatchOnlyTheSameBytes)
{
    struct Case {
        const char* name;
        std::string out;
        std::string shown;
        bool same;
    };
    const Case cases[] = {
        {"lines that end", "0 7$\nA C$\n", "0 7$\nA C$\n", true},
        {"a last line without its end", "0 7$\nA C ", "0 7$\nA C \n", true},
        {"nothing", "", "", true},
        {"a trailing blank dropped", "0 7$\nA C ", "0 7$\nA C\n", false},
        {"a trailing blank added", "0 7$\nA C", "0 7$\nA C \n", false},
        {"a line end added", "A C $\n", "A C \n", false},
        {"a line shown that is not printed", "0 7$\n", "0 7$\nA C\n", false},
        {"a line printed that is not shown", "0 7$\nA C", "0 7$\n", false},
        {"an empty line shown", "0 7$\n", "0 7$\n\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paged(c.out) == c.shown, c.same) << c.name;
}

// The reader of the README's blocks: commands, their lines, and the
// blocks that are not transcripts left alone.
TEST(ReadmeTranscripts, AreReadFromConsoleBlocksOnly)
{
    const std::string markdown =
        "Text\n"
        "```sh\n"
        "$ not a transcript\n"
        "```\n"
        "```console\n"
        "$ first | cat -A\n"
        "one$\n"
        "two \n"
        "$ cat -A second\n"
        "```\n";
    const auto found = transcripts(markdown);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].size(), 2u);
    EXPECT_EQ(found[0][0].line, 6);
    EXPECT_EQ(found[0][0].text, "first | cat -A");
    EXPECT_EQ(found[0][0].shown, "one$\ntwo \n");
    EXPECT_EQ(found[0][1].text, "cat -A second");
    EXPECT_EQ(found[0][1].shown, "");
    EXPECT_THROW(transcripts("```console\nout\n```\n"), std::runtime_error);
    EXPECT_THROW(transcripts("```console\n$ x\n"), std::runtime_error);
}

}  // namespace
