// zorbel: a menu over the person chain. Adds a person behind the element
// a typed number of steps from the start, or shows the chain from the
// person added last, until E.
#include "person.hpp"
#include "reading.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* program = "zorbel";

// The first reason standard output could not be written, kept because
// later calls may change errno; 0 while it could.
int outputerror = 0;

// Every message of the program: "zorbel: what: why", or "zorbel: what"
// where there is no why, on standard error.
void report(const char* what, const char* why = nullptr)
{
    if (why == nullptr)
        std::fprintf(stderr, "%s: %s\n", program, what);
    else
        std::fprintf(stderr, "%s: %s: %s\n", program, what, why);
}

// The first reason standard output failed, or EIO where the stream left
// no errno, so that it is never reported as "Success".
void outputfailed()
{
    if (outputerror == 0)
        outputerror = errno != 0 ? errno : EIO;
}

// Flushes and closes standard output, which can still fail where the file
// system reports only at the end; the status to add, 0 or 1.
int closeout()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        outputfailed();
    if (std::fclose(stdout) != 0)
        outputfailed();
    if (outputerror == 0)
        return 0;
    report("standard output", std::strerror(outputerror));
    return 1;
}

// Every prompt is on the screen before the program waits; a failed write
// ends the run at once instead of going on unseen.
void flushout()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return;
    outputfailed();
    std::exit(closeout());
}

// The end of the input at any read ends the program normally; a failed
// read does not, and is told once standard output is closed.
[[noreturn]] void quit()
{
    const int inputerror = errno;
    int status = closeout();
    if (status == 0 && std::ferror(stdin)) {
        report("standard input", std::strerror(inputerror != 0 ? inputerror : EIO));
        status = 1;
    }
    std::exit(status);
}

// A missing person ends the program, after what was announced reaches the
// screen.
[[noreturn]] void nomemory()
{
    (void)std::fflush(stdout);
    report("new person", std::strerror(ENOMEM));
    std::exit(1);
}

void showmenu()
{
    std::fputs("Menu\n=======\n\n1. (A)dd\n2. (S)how List\n3. (D)el\n4. S(w)ap\n5. (E)nd\n",
               stdout);
}

// An answer without a number adds nothing: it counts as position 0, and
// its characters are read as commands.
std::int32_t getnumber()
{
    std::fputs("Please enter the number of the element to work on: ", stdout);
    flushout();
    std::int32_t position = 0;
    if (!readposition(stdin, position))
        quit();
    return position;
}

// Lower case becomes upper case by taking 32 from every code above Z; the
// command is a signed 8-bit value, so bytes from 128 up stay as they are.
std::int8_t fold(int c)
{
    auto command = static_cast<std::int8_t>(c);
    if (command > 'Z')
        command = static_cast<std::int8_t>(command - 32);
    return command;
}

}  // namespace

int main()
{
    Person* start = nullptr;
    Person* newest = nullptr;

    for (;;) {
        showmenu();
        flushout();
        int c = std::getc(stdin);
        if (c == EOF)
            quit();
        std::int8_t command = fold(c);

        if (command == 'A') {
            std::fputs("Please enter name: ", stdout);
            flushout();
            char name[namelength + 1];
            if (!readname(stdin, name))
                quit();
            std::int32_t position = getnumber();
            if (position >= 1) {
                // The position counts from start; start itself moves
                // only when the new person was put at position 1.
                Person* added = addPerson(getElement(start, position), name);
                if (added == nullptr)
                    nomemory();
                newest = added;
                if (position == 1)
                    start = newest;
            }
        } else if (command == 'S') {
            ShowList(newest);
        } else if (command == 'E') {
            quit();
        }
    }
}
