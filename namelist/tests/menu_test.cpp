// Dialogues with tobrel through the real process: what is typed, what is
// shown, what storage.dat holds afterwards.
#include "dialogues.hpp"
#include "process.hpp"
#include "screens.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace dialogues;
using namespace screens;

// The first name goes into an empty list without a question for a position, and only then does the
// "Added ... to list" line appear.
TEST(Dialogue, FirstStartAndAddingToAnEmptyList)
{
    // Each case gives its label, storage.dat before the start, the typed input, the expected
    // output and storage.dat afterwards. std::nullopt stands for no file, which differs from an
    // empty one: X on a first start with nothing added must not create storage.dat.
    const Case cases[] = {
        {"first start without storage.dat", std::nullopt, "a\nAnna\nx\n",
         screen({}) + name + "Added Anna to list" + screen({"Anna"}), "Anna\n"},
        {"X at once on a first start", std::nullopt, "x\n", screen({}), std::nullopt},
        {"adding to an empty storage.dat", "", "A\nZora\nX\n",
         screen({}) + name + "Added Zora to list" + screen({"Zora"}), "Zora\n"},
    };
    for (const Case& c : cases)
        check(c);
}

// A list that already holds names asks for a position. Positions of 1 and below put the name in
// front without a walk. From 2 on the program walks to the element before the position and links
// the new name after it, so a position past the end appends.
TEST(Dialogue, AddAtAPosition)
{
    const std::string asked = screen({"Anna", "Ben"}) + name + position;
    // Position 3 asks for element 2, and the walk prints "1) Anna" as it leaves Anna and stops at
    // Ben. Position 9 asks for element 8 but also stops at Ben, the last one, so only the printed
    // numbers differ. 0x2 has to be read as hexadecimal: decimal reading would stop at the 0 and
    // put Carl in front.
    const Case cases[] = {
        {"position 0", annaben, "a\nCarl\n0\nx\n", asked + screen({"Carl", "Anna", "Ben"}),
         "Carl\nAnna\nBen\n"},
        {"position 1", annaben, "a\nCarl\n1\nx\n", asked + screen({"Carl", "Anna", "Ben"}),
         "Carl\nAnna\nBen\n"},
        {"position -5", annaben, "a\nCarl\n-5\nx\n", asked + screen({"Carl", "Anna", "Ben"}),
         "Carl\nAnna\nBen\n"},
        {"position 2", annaben, "a\nCarl\n2\nx\n",
         asked + " --- Getting element 1 ---\n" + screen({"Anna", "Carl", "Ben"}),
         "Anna\nCarl\nBen\n"},
        {"position 3, the end", annaben, "a\nCarl\n3\nx\n",
         asked + " --- Getting element 2 ---\n1) Anna\n" + screen({"Anna", "Ben", "Carl"}),
         "Anna\nBen\nCarl\n"},
        {"position 9, beyond the end", annaben, "a\nCarl\n9\nx\n",
         asked + " --- Getting element 8 ---\n7) Anna\n" + screen({"Anna", "Ben", "Carl"}),
         "Anna\nBen\nCarl\n"},
        {"position 0x2", annaben, "a\nCarl\n0x2\nx\n",
         asked + " --- Getting element 1 ---\n" + screen({"Anna", "Carl", "Ben"}),
         "Anna\nCarl\nBen\n"},
        {"position 02", annaben, "a\nCarl\n02\nx\n",
         asked + " --- Getting element 1 ---\n" + screen({"Anna", "Carl", "Ben"}),
         "Anna\nCarl\nBen\n"},
        {"position with blanks and empty lines before it", annaben,
         "a\nCarl\n\n  \n  2 and more\nx\n",
         asked + " --- Getting element 1 ---\n" + screen({"Anna", "Carl", "Ben"}),
         "Anna\nCarl\nBen\n"},
    };
    for (const Case& c : cases)
        check(c);
}

// Removal walks to the element before the position and takes out its successor. Unlike adding, a
// position past the end changes nothing, because the last element reached has no successor.
TEST(Dialogue, RemoveAtAPosition)
{
    const std::string asked = screen({"Anna", "Ben"}) + removal;
    // Positions of 1 and below remove the first name and show the number as typed, minus sign
    // included. Removing the only name leaves an empty storage.dat, while an empty list with no
    // file before it still has none afterwards. On an empty list R does not ask for a position.
    const Case cases[] = {
        {"position 1 of one name", "Anna\n", "r\n1\nx\n",
         screen({"Anna"}) + removal + "Removing element 1 (start)" + screen({}), ""},
        {"position 0", annaben, "r\n0\nx\n", asked + "Removing element 0 (start)" + screen({"Ben"}),
         "Ben\n"},
        {"position -3", annaben, "r\n-3\nx\n",
         asked + "Removing element -3 (start)" + screen({"Ben"}), "Ben\n"},
        {"position 2", annaben, "r\n2\nx\n",
         asked + " --- Getting element 1 ---\n" + screen({"Anna"}), "Anna\n"},
        {"position 3, beyond the end", annaben, "r\n3\nx\n",
         asked + " --- Getting element 2 ---\n1) Anna\n" + screen({"Anna", "Ben"}), annaben},
        {"the middle of three", "Anna\nBen\nCarl\n", "r\n2\nx\n",
         screen({"Anna", "Ben", "Carl"}) + removal + " --- Getting element 1 ---\n" +
             screen({"Anna", "Carl"}),
         "Anna\nCarl\n"},
        {"on an empty list", std::nullopt, "r\nx\n", screen({}) + screen({}), std::nullopt},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(Dialogue, SortAndCommandSpelling)
{
    // Only the first byte of a line picks the command, in either case, so "Xit" ends the program
    // but " a" does nothing except show the list again. After an empty line the "a" is swallowed,
    // or a name prompt would appear. The five lines that name no command each bring one more
    // screen; 0xE1 is 'a' with the top bit set and must not pass for it.
    const Case cases[] = {
        {"sort Ben, anna, Carl", "Ben\nanna\nCarl\n", "s\nx\n",
         screen({"Ben", "anna", "Carl"}) + screen({"Ben", "Carl", "anna"}), "Ben\nCarl\nanna\n"},
        {"upper-case S", "b\na\n", "S\nX\n", screen({"b", "a"}) + screen({"a", "b"}), "a\nb\n"},
        {"whole words", annaben, "Add Person\nCarl\n2\nsort\nRemove it\n3\nXit\n",
         screen({"Anna", "Ben"}) + name + position + " --- Getting element 1 ---\n" +
             screen({"Anna", "Carl", "Ben"}) + screen({"Anna", "Ben", "Carl"}) + removal +
             " --- Getting element 2 ---\n1) Anna\n" + screen({"Anna", "Ben"}),
         annaben},
        {"a line beginning with a blank", annaben, " a\nx\n",
         screen({"Anna", "Ben"}) + screen({"Anna", "Ben"}), annaben},
        {"an empty line discards the next line too", annaben, "\na\nx\n",
         screen({"Anna", "Ben"}) + screen({"Anna", "Ben"}), annaben},
        {"bytes that name no command", annaben, "?\n!\nz\n\xE1\nq\nx\n",
         screen({"Anna", "Ben"}) + screen({"Anna", "Ben"}) + screen({"Anna", "Ben"}) +
             screen({"Anna", "Ben"}) + screen({"Anna", "Ben"}) + screen({"Anna", "Ben"}),
         annaben},
        {"X writes an unchanged list back", annaben, "x\n", screen({"Anna", "Ben"}), annaben},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(Dialogue, NamePrompt)
{
    // What follows the first word is dropped up to the line end. Were the 2 in "Anna 2" kept as
    // the position, Anna would land behind Ben; the 1 on the next line puts her in front.
    const Case cases[] = {
        {"empty lines are passed over", std::nullopt, "a\n\n\n   \nAnna\nx\n",
         screen({}) + name + "Added Anna to list" + screen({"Anna"}), "Anna\n"},
        {"only the first word becomes the name", std::nullopt, "a\nAnna Smith\nx\n",
         screen({}) + name + "Added Anna to list" + screen({"Anna"}), "Anna\n"},
        {"the rest of the line is not a position", "Ben\n", "a\n  Anna 2\n1\nx\n",
         screen({"Ben"}) + name + position + screen({"Anna", "Ben"}), "Anna\nBen\n"},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(Dialogue, ASessionOfEveryCommand)
{
    // Anna at position 5 asks for element 4, yet Dora is alone, so the walk prints no step and
    // Anna is appended. Position 1 puts bob in front, sorting gives Anna, Dora, bob since capitals
    // come before small letters, and removing position 2 takes out Dora.
    check({"add, add, add, sort, remove", std::nullopt,
           "a\nDora\na\nAnna\n5\nA\nbob\n1\ns\nr\n2\nx\n",
           screen({}) + name + "Added Dora to list" + screen({"Dora"}) + name + position +
               " --- Getting element 4 ---\n" + screen({"Dora", "Anna"}) + name + position +
               screen({"bob", "Dora", "Anna"}) + screen({"Anna", "Dora", "bob"}) + removal +
               " --- Getting element 1 ---\n" + screen({"Anna", "bob"}),
           "Anna\nbob\n"});
}
