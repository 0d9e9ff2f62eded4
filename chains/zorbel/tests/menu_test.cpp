// zorbel through its real process: typed lines in, the exact screen out.
#include "person.hpp"
#include "preload.hpp"
#include "process.hpp"
#include "sanitizer.hpp"
#include "session.hpp"
#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Must match what showmenu writes byte for byte. The program prints it once before each command
// byte it reads, so the number of menus in the output tells how many bytes were taken as commands.
const std::string menu =
    "Menu\n=======\n\n1. (A)dd\n2. (S)how List\n3. (D)el\n4. S(w)ap\n5. (E)nd\n";
const std::string name_prompt = "Please enter name: ";
const std::string number_prompt = "Please enter the number of the element to work on: ";
// Neither prompt ends its line and the typed answers are not part of the output, so the two stand
// side by side. It has to come after both prompts, since these constants are initialised in the
// order of their definition.
const std::string ask = name_prompt + number_prompt;

// A count of zero or less gives an empty string. Most counts here are 2: after an add answered
// with "1\n" one menu follows the add itself, and another follows the line end, which is read as a
// command that does nothing.
std::string times(const std::string& text, int count)
{
    std::string all;
    while (count-- > 0)
        all += text;
    return all;
}

// The platform's form of the null pointer in the "addPerson, " line.
std::string nil()
{
    char text[64];
    std::snprintf(text, sizeof text, "%p", static_cast<void*>(nullptr));
    return text;
}

// The addresses of elements are not known in advance: each one in an
// "addPerson, " line becomes @1, @2 ... in order of first appearance, once
// it is checked to be what the platform prints for a pointer. The null
// form stays as it is.
std::string labelled(const std::string& out)
{
    const std::string marker = "addPerson, ";
    std::map<std::string, std::string> labels;
    std::string result;
    size_t from = 0;
    // Each turn copies the text up to the address, then what stands for the address, and goes on
    // at the blank behind it. The text after the last address is added by the return.
    for (size_t at; (at = out.find(marker, from)) != std::string::npos;) {
        size_t begin = at + marker.size();
        size_t end = out.find(' ', begin);
        // An address with no blank behind it ends the search, and the rest of the output is kept
        // as it is.
        if (end == std::string::npos)
            break;
        std::string token = out.substr(begin, end - begin);
        result += out.substr(from, begin - from);
        if (token == nil()) {
            result += token;
        } else {
            void* p = nullptr;
            // Starts empty, so a token that cannot be read as a pointer, or reads as null, differs
            // from it. Such a token gets a "?" in front and cannot match an expected label.
            char again[64] = "";
            if (std::sscanf(token.c_str(), "%p", &p) == 1 && p != nullptr)
                std::snprintf(again, sizeof again, "%p", p);
            if (token != again)
                result.append("?").append(token);
            else {
                if (!labels.count(token)) {
                    // The label is made before labels[token] adds the entry, so size() still
                    // counts only the earlier addresses: the first gives @1, the second @2.
                    std::string label = std::string("@").append(std::to_string(labels.size() + 1));
                    labels[token] = label;
                }
                result += labels[token];
            }
        }
        from = end;
    }
    return result + out.substr(from);
}

// Expected whenever addPerson is handed null. That is the case as long as start is unset, so it
// can apply to a later person too, not just to the first one typed.
std::string first(const std::string& name)
{
    return "addPerson, " + nil() + " " + name + "\nFirst list element defined!\n";
}

// The label stands for the element the new person is put behind, whose address is printed, not for
// the new person.
std::string behind(const std::string& label, const std::string& name)
{
    return "addPerson, " + label + " " + name + "\nElement defined!\n";
}

struct Case {
    const char* name;
    std::string input;
    std::string out;
};

// The real output is labelled before the comparison, so the expected text must already use @1, @2
// and the null form. It also requires a silent standard error and status 0, so it fits only runs
// that end normally.
void check(const Case& k)
{
    Result r = run({.program = PROGRAM_PATH, .input = k.input});
    EXPECT_EQ(visible(labelled(r.out)), visible(k.out)) << k.name;
    EXPECT_EQ(r.err, "") << k.name;
    EXPECT_EQ(r.status, 0) << k.name;
    EXPECT_FALSE(r.timed_out) << k.name;
}

}  // namespace

TEST(Zorbel, Dialogues)
{
    // The show command starts at the person added last, not at start. In the second case Carl goes
    // behind Bert, so the list is only "Carl". Dora at position 1 then goes one step past Anna,
    // behind Bert (@2) and ahead of Carl, which gives "Dora Carl". In the case of codes above Z,
    // 13 bytes come before the e, so 14 menus appear; the literal is split there because the e
    // would otherwise be read as part of the hexadecimal escape.
    const Case cases[] = {
        {"two adds at position 1, then show and end", "a\nAnna\n1\na\nBert\n1\ns\ne\n",
         menu + ask + first("Anna") + times(menu, 2) + ask + "getElement .. 1\n" +
             behind("@1", "Bert") + times(menu, 2) + "Bert \n" + times(menu, 2)},
        {"positions 1, 3, 3, then Dora at 1",
         "a\nAnna\n1\na\nBert\n3\na\nCarl\n3\ns\na\nDora\n1\ns\ne\n",
         menu + ask + first("Anna") + times(menu, 2) + ask + "getElement .. 3\n" +
             behind("@1", "Bert") + times(menu, 2) + ask + "getElement .. 3\ngetElement .. 2\n" +
             behind("@2", "Carl") + times(menu, 2) + "Carl \n" + times(menu, 2) + ask +
             "getElement .. 1\n" + behind("@2", "Dora") + times(menu, 2) + "Dora Carl \n" +
             times(menu, 2)},
        {"first add at position 2 leaves start unset", "a\nAnna\n2\na\nBert\n5\ns\ne\n",
         menu + ask + first("Anna") + times(menu, 2) + ask + first("Bert") + times(menu, 2) +
             "Bert \n" + times(menu, 2)},
        {"show before any add", "s\ne\n", menu + "\n" + times(menu, 2)},
        {"each character of a line is a command, nothing after e", "a\nAnna\n1\nseAS\na\nBert\n1\n",
         menu + ask + first("Anna") + times(menu, 2) + "Anna \n" + menu},
        {"upper case acts, D, W and the digits only bring the menu back",
         "A\nAnna\n1\nS\nd\nD\nw\nW\n12345\nE\n",
         menu + ask + first("Anna") + times(menu, 2) + "Anna \n" + times(menu, 16)},
        {"bytes from 128 up and other codes above Z fold to no command",
         "\xC1\xC5\xD3\xE1\xE5\xF3{}~\x7F`\n\x01"
         "e\n",
         times(menu, 14)},
        {"a name with a blank gives its first word, the rest is the position", "a\nAnna 2\ns\ne\n",
         menu + ask + first("Anna") + times(menu, 2) + "Anna \n" + times(menu, 2)},
        {"23-byte name stored and shown whole", "a\nABCDEFGHIJKLMNOPQRSTUVW\n1\ns\ne\n",
         menu + ask + first("ABCDEFGHIJKLMNOPQRSTUVW") + times(menu, 2) +
             "ABCDEFGHIJKLMNOPQRSTUVW \n" + times(menu, 2)},
        {"30-byte name keeps 23, its tail is neither position nor command",
         "a\nABCDEFGHIJKLMNOPQRSTUVW1234567\n1\ns\ne\n",
         menu + ask + first("ABCDEFGHIJKLMNOPQRSTUVW") + times(menu, 2) +
             "ABCDEFGHIJKLMNOPQRSTUVW \n" + times(menu, 2)},
    };
    for (const Case& k : cases)
        check(k);
}

TEST(Zorbel, Positions)
{
    const std::string anna = menu + ask + first("Anna");
    // Position 8 with only Anna in the chain prints one getElement line and stops at her, so Bert
    // goes behind @1. In "08" the 0 selects octal and 8 is no octal digit, so it goes back to the
    // input: one menu follows the answer, one the 8 and one the line end. Numbers beyond the range
    // show as 2147483647, the nearest end of it.
    const Case cases[] = {
        {"010 is 8", "a\nAnna\n1\na\nBert\n010\ns\ne\n",
         anna + times(menu, 2) + ask + "getElement .. 8\n" + behind("@1", "Bert") + times(menu, 2) +
             "Bert \n" + times(menu, 2)},
        {"0x3 is 3", "a\nAnna\n1\na\nBert\n0x3\ne\n",
         anna + times(menu, 2) + ask + "getElement .. 3\n" + behind("@1", "Bert") + times(menu, 2)},
        {"0 adds nothing", "a\nAnna\n0\ns\ne\n",
         menu + ask + times(menu, 2) + "\n" + times(menu, 2)},
        {"-2 adds nothing", "a\nAnna\n-2\ns\ne\n",
         menu + ask + times(menu, 2) + "\n" + times(menu, 2)},
        {"characters behind the number are commands", "a\nAnna\n1s\ne\n",
         anna + menu + "Anna \n" + times(menu, 2)},
        {"08 is 0, and the 8 a command", "a\nAnna\n08\ne\n", menu + ask + times(menu, 3)},
        {"beyond the largest counts as the largest", "a\nAnna\n1\na\nBert\n99999999999\ne\n",
         anna + times(menu, 2) + ask + "getElement .. 2147483647\n" + behind("@1", "Bert") +
             times(menu, 2)},
        {"0x80000000 counts as the largest", "a\nAnna\n1\na\nBert\n0x80000000\ne\n",
         anna + times(menu, 2) + ask + "getElement .. 2147483647\n" + behind("@1", "Bert") +
             times(menu, 2)},
        {"below the smallest adds nothing", "a\nAnna\n-99999999999\ns\ne\n",
         menu + ask + times(menu, 2) + "\n" + times(menu, 2)},
    };
    for (const Case& k : cases)
        check(k);
}

TEST(Zorbel, AnswerWithoutANumberIsPositionZeroAndItsCharactersAreCommands)
{
    // What the number reader has consumed decides what the menu sees. The x of "xs" is put back
    // and costs one more menu, while the sign of "-s" and the 0x of "0xs" are used up, so the s
    // comes next. In "Bert" the B does nothing and the e ends the run.
    const Case cases[] = {
        {"letters", "a\nAnna\nxs\ne\n", menu + ask + times(menu, 2) + "\n" + times(menu, 2)},
        {"the letters end the program", "a\nAnna\nBert\ns\n", menu + ask + times(menu, 2)},
        {"a lone sign is read, the s behind it shows", "a\nAnna\n-s\ne\n",
         menu + ask + menu + "\n" + times(menu, 2)},
        {"0x without digits is 0, the s behind it shows", "a\nAnna\n0xs\ne\n",
         menu + ask + menu + "\n" + times(menu, 2)},
        {"the a behind a sign is an add", "a\nAnna\n+a\nBert\n1\ns\ne\n",
         menu + ask + menu + ask + first("Bert") + times(menu, 2) + "Bert \n" + times(menu, 2)},
    };
    for (const Case& k : cases)
        check(k);
}

TEST(Zorbel, EndOfInputEndsTheProgramAtOnce)
{
    // The screen must stop at whatever was printed before the read that met the end. The last two
    // cases are different: a number or a lone sign directly before the end still counts as an
    // answer, so one more menu appears and the end is met at the command read.
    const Case cases[] = {
        {"no input", "", menu},
        {"at the command read", "a\nAnna\n1\n", menu + ask + first("Anna") + times(menu, 2)},
        {"at the command read, line end missing", "s", menu + "\n" + menu},
        {"at the name prompt", "a\n", menu + name_prompt},
        {"at the name prompt, line end missing", "a", menu + name_prompt},
        {"at the name prompt after blank lines", "a\n \n\n", menu + name_prompt},
        {"at the number prompt", "a\nAnna\n", menu + ask},
        {"at the number prompt, line end missing", "a\nAnna", menu + ask},
        {"at the number prompt after blank lines", "a\nAnna\n\n  \n", menu + ask},
        {"a number without a line end still adds", "a\nAnna\n1", menu + ask + first("Anna") + menu},
        {"a lone sign before the end is position 0", "a\nAnna\n-", menu + ask + menu},
    };
    for (const Case& k : cases)
        check(k);
}

TEST(Zorbel, EveryPromptIsOnTheScreenBeforeTheProgramWaits)
{
    TempDir dir;
    Session s(PROGRAM_PATH, dir.path());
    // The waits are assertions because each later step answers the prompt waited for here; the
    // quiet check behind each wait shows that nothing more is printed until something is typed.
    ASSERT_TRUE(s.wait_for(menu));
    EXPECT_TRUE(s.stays_quiet(100ms));
    s.type("a");
    ASSERT_TRUE(s.wait_for(name_prompt));
    EXPECT_TRUE(s.stays_quiet(100ms));
    s.type("Anna");
    ASSERT_TRUE(s.wait_for(number_prompt));
    EXPECT_TRUE(s.stays_quiet(100ms));
    s.type("1");
    // Two menus are awaited, the second for the line end behind the 1. Waiting for only one would
    // leave the other to break the quiet check.
    ASSERT_TRUE(s.wait_for(first("Anna") + times(menu, 2)));
    EXPECT_TRUE(s.stays_quiet(100ms));
    s.type("s");
    ASSERT_TRUE(s.wait_for("Anna \n" + times(menu, 2)));
    EXPECT_TRUE(s.stays_quiet(100ms));
    s.type("e");
    Result r = s.finish();
    EXPECT_EQ(s.unconsumed(), "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(Zorbel, UnwritableOutputIsReportedOnce)
{
    // The flush of the first menu already fails, so none of the input is acted on. closeout meets
    // the same stream again, but only the first reason is kept and one message is written.
    Result r =
        run({.program = PROGRAM_PATH, .input = "a\nAnna\n1\ns\ne\n", .stdout_path = "/dev/full"});
    EXPECT_EQ(r.err, "zorbel: standard output: " + std::string(std::strerror(ENOSPC)) + "\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Zorbel, UnreadableInputIsReportedOnce)
{
    // With descriptor 0 closed the first read fails with EBADF. getc returns EOF for that as it
    // does at a normal end, and only the error flag of the stream makes the status 1. The menu is
    // flushed before the read, so it is still expected.
    Result r = run({.program = PROGRAM_PATH, .child_setup = [] { close(0); }});
    EXPECT_EQ(r.out, menu);
    EXPECT_EQ(r.err, "zorbel: standard input: " + std::string(std::strerror(EBADF)) + "\n");
    EXPECT_EQ(r.status, 1);
}

// A person that cannot be had ends the program after the announcement
// reaches the screen, with one line saying why.
TEST(Zorbel, APersonThatCannotBeHadEndsTheRun)
{
    if (!preload_takes_effect())
        GTEST_SKIP() << "a preloaded allocator cannot take effect in this build";
    if (address_sanitizer)
        GTEST_SKIP() << "the address sanitizer's operator new passes the preloaded allocator by";
    const std::string input = "a\nAnna\n1\na\nBert\n1\ns\ne\n";
    // Each text ends with the announcement of the person that is refused, since addPerson prints
    // before it allocates. In the second one Anna already exists, so the getElement line and her
    // label come first.
    const std::string out_before[] = {
        menu + ask + first("Anna"),
        menu + ask + first("Anna") + times(menu, 2) + ask + "getElement .. 1\n" +
            behind("@1", "Bert"),
    };
    for (int refused = 1; refused <= 2; refused++) {
        SCOPED_TRACE("person " + std::to_string(refused) + " is refused");
        // sizeof(Person) is the size that new Person asks for, and refused picks the first or the
        // second of these requests.
        Result r =
            run({.program = PROGRAM_PATH,
                 .input = input,
                 .child_setup = failing_allocation(FAILALLOC_PATH, sizeof(Person), refused)});
        EXPECT_EQ(visible(labelled(r.out)), visible(out_before[refused - 1]));
        EXPECT_EQ(r.err, "zorbel: new person: " + std::string(std::strerror(ENOMEM)) + "\n");
        EXPECT_EQ(r.status, 1);
    }
}
