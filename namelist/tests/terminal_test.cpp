// What a terminal is shown of a name: its control bytes but TAB, and DEL,
// in caret notation, so that a list cannot drive the terminal that shows
// it; the program's own colours and every other byte as they are. Into a
// pipe, and into storage.dat wherever the session ran, the bytes as they
// are.
#include "dialogues.hpp"
#include "screens.hpp"

#include "session.hpp"
#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Names that would clear the screen, retitle the terminal, bell, move the
// cursor, and bytes that are no commands: TAB, the 0xA8 of the prompt, and
// a C1 byte that is part of a character in UTF-8.
const std::vector<std::string> stored = {
    "Anna",    "\x1b[2J",      "\x1b]0;owned\x07", "back\bspace\r", "tab\there",
    "del\x7f", "c1\302\2331m", "\xa8sign",         "\x01\x1f",
};
// The same as a terminal is shown them.
const std::vector<std::string> shown = {
    "Anna",  "^[[2J",        "^[]0;owned^G", "back^Hspace", "tab\there",
    "del^?", "c1\302\2331m", "\xa8sign",     "^A^_",
};

// The names with Zed typed in at position 4.
std::vector<std::string> withzed(std::vector<std::string> names)
{
    names.insert(names.begin() + 3, "Zed");
    return names;
}

// The session of adding Zed at position 4, through a terminal or a pipe:
// lget's walk shows the names it leaves.
std::string addingzed(const std::vector<std::string>& names)
{
    return screens::menu + screens::list(names) + screens::choice + screens::name +
           screens::position + " --- Getting element 3 ---\n2) " + names[0] + "\n1) " + names[1] +
           "\n" + screens::menu + screens::list(withzed(names)) + screens::choice;
}

// Drives tobrel at a terminal as a person does, prompt by prompt.
testsupport::Result atterminal(const testsupport::TempDir& folder,
                               const std::vector<std::pair<std::string, std::string>>& turns)
{
    testsupport::Session session(PROGRAM_PATH, folder.path(), testsupport::Session::AtTerminal{});
    for (const auto& [prompt, answer] : turns) {
        EXPECT_TRUE(session.wait_for(prompt)) << testsupport::visible(session.unconsumed());
        session.send(answer);
    }
    return session.finish();
}

}  // namespace

TEST(Terminal, ShowsNamesNotCommands)
{
    // The "\r" of a stored line ends its name.
    std::vector<std::string> names = stored;
    names[3] = "back\bspace";
    testsupport::TempDir folder;
    testsupport::write_file(folder.file("storage.dat"), screens::lines(stored));
    testsupport::Result r = atterminal(folder, {{screens::choice, "a\n"},
                                                {screens::name, "Zed\n"},
                                                {screens::position, "4\n"},
                                                {screens::choice, "x\n"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string expected = addingzed(shown);
    EXPECT_TRUE(r.out == expected) << testsupport::visible(r.out) << "\nagainst\n"
                                   << testsupport::visible(expected);
    const std::string saved = screens::lines(withzed(names));
    EXPECT_TRUE(testsupport::read_file(folder.file("storage.dat")) == saved)
        << "a session at a terminal saved other bytes";

    // Through a pipe, the same session shows the bytes as they are, and
    // saves the same file.
    dialogues::check({"the same session through a pipe", screens::lines(stored), "a\nZed\n4\nx\n",
                      addingzed(names), saved});
}

TEST(Terminal, ShowsATypedNameAsTheListDoes)
{
    const std::string typed = "\x1b[5mZed";
    testsupport::TempDir folder;
    testsupport::Result r = atterminal(
        folder,
        {{screens::choice, "a\n"}, {screens::name, typed + "\n"}, {screens::choice, "x\n"}});
    EXPECT_EQ(r.status, 0);
    const std::string expected = screens::screen({}) + screens::name + "Added ^[[5mZed to list" +
                                 screens::screen({"^[[5mZed"});
    EXPECT_TRUE(r.out == expected) << testsupport::visible(r.out);
    EXPECT_TRUE(testsupport::read_file(folder.file("storage.dat")) == typed + "\n");

    dialogues::check({"the same session through a pipe", std::nullopt, "a\n" + typed + "\nx\n",
                      screens::screen({}) + screens::name + "Added " + typed + " to list" +
                          screens::screen({typed}),
                      typed + "\n"});
}
