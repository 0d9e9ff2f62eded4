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

// Writes "zorbel: what: reason" on standard error and ends the program. A
// failed stream that left no errno is an EIO, never "Success".
[[noreturn]] void fail(const char* what, int error)
{
    std::fprintf(stderr, "zorbel: %s: %s\n", what, std::strerror(error != 0 ? error : EIO));
    std::exit(1);
}

// A failed write ends the run at once instead of going on unseen; the
// flush also puts every prompt on the screen before the program waits.
void show()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        fail("standard output", errno);
}

// The end of the input at any read ends the program normally; a failed
// read does not. Closing standard output can still fail where the file
// system reports only at the end.
[[noreturn]] void quit()
{
    const int error = errno;
    show();
    if (std::fclose(stdout) != 0)
        fail("standard output", errno);
    if (std::ferror(stdin))
        fail("standard input", error);
    std::exit(0);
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
    show();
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
        show();
        int c = std::getc(stdin);
        if (c == EOF)
            quit();
        std::int8_t command = fold(c);

        if (command == 'A') {
            std::fputs("Please enter name: ", stdout);
            show();
            char name[namelength + 1];
            if (!readname(stdin, name))
                quit();
            std::int32_t position = getnumber();
            if (position >= 1) {
                // The position counts from start; start itself moves
                // only when the new person was put at position 1.
                newest = addPerson(getElement(start, position), name);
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
