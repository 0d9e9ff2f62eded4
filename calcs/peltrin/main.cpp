// peltrin: the day of Easter Sunday for each year of a range, pausing
// after every 30 lines.
#include "easter.hpp"
#include "readyear.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Writes "peltrin: what: reason" on standard error.
void failure(const char* what, const char* reason)
{
    std::fprintf(stderr, "peltrin: %s: %s\n", what, reason);
}

// The C library's text for the errno a failed stream left, or EIO's when it
// left none, so that a failed stream is never reported as "Success".
const char* streamerror()
{
    return std::strerror(errno != 0 ? errno : EIO);
}

// What was printed must be on the screen before the program waits for
// the user, and a failure to write it ends the program.
void show()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        failure("standard output", streamerror());
        std::exit(1);
    }
}

void pausepage()
{
    std::printf("Press the anykey...");
    show();
    // Any character will do, and at the end of the input there is none
    // to wait for, so the result is of no interest. Not scanf: with
    // _FORTIFY_SOURCE its result must be used, and a cast does not say so.
    (void)std::getchar();
}

// Asks for one year; false, after saying why on standard error, when the
// answer holds none.
bool askyear(const char* prompt, const char* which, std::int16_t& year)
{
    std::printf("%s", prompt);
    show();
    switch (readyear(stdin, year)) {
    case Answer::number:
        return true;
    case Answer::no_number:
        failure(which, "not a number");
        break;
    case Answer::out_of_range:
        failure(which, "outside -32768 to 32767");
        break;
    case Answer::end_of_input:
        failure(which, "end of input");
        break;
    case Answer::read_error:
        failure("standard input", streamerror());
        break;
    }
    return false;
}

}  // namespace

int main()
{
    std::int16_t year;
    std::int16_t end;
    if (!askyear("Please enter a starting year: ", "starting year", year))
        return 1;
    if (!askyear("Please enter a ending year: ", "ending year", end))
        return 1;

    // The year stops at the ending year, so it never goes past 32767.
    std::int16_t lines = 1;
    for (; year < end; ++year) {
        const Easter date = easter(year);
        if (date.april)
            std::printf("%i: The paschal sunday is on April, %i\n", year, date.day);
        else
            std::printf("%i: The paschal sunday is March %i\n", year, date.day);
        if (++lines > 30) {
            pausepage();
            lines = 1;
        }
    }
    show();
    // Closing can still fail where the file system reports only at the end.
    if (std::fclose(stdout) != 0) {
        failure("standard output", streamerror());
        return 1;
    }
    return 0;
}
