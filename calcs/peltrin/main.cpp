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

constexpr const char* program = "peltrin";

// The first reason standard output could not be written, kept because
// later calls may change errno; 0 while it could.
int outputerror = 0;

// Every message of the program: "peltrin: what: why", or "peltrin: what"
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

// What was printed must be on the screen before the program waits for
// the user, and a failure to write it ends the program.
void flushout()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return;
    outputfailed();
    std::exit(closeout());
}

void pausepage()
{
    std::printf("Press the anykey...");
    flushout();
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
    flushout();
    const yearread got = readyear(stdin, year);
    switch (got.what) {
    case answer::given:
        return true;
    case answer::nonumber:
        report(which, "not a number");
        break;
    case answer::outofrange:
        report(which, "outside -32768 to 32767");
        break;
    case answer::ended:
        report(which, "end of input");
        break;
    case answer::failed:
        report("standard input", std::strerror(got.error));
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
    return closeout();
}
