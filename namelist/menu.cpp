// tobrel: edit the list of names kept in storage.dat. The dialogue, the
// reading of the answers typed at its prompts, and how a session ends.
#include "namechain.hpp"
#include "storage.hpp"

#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* program = "tobrel";
constexpr const char* storagefile = "storage.dat";

// The first reason standard output could not be written, kept because
// later successful calls may change errno.
int outputerror = 0;

// What is on standard output must be visible before the program waits,
// also through a pipe, where the stream is fully buffered.
void flushout()
{
    if (std::fflush(stdout) == EOF && outputerror == 0)
        outputerror = errno;
}

// Set once a hang-up or SIGTERM asked the session to end.
volatile std::sig_atomic_t ending = 0;

bool endrequested()
{
    return ending != 0;
}

// Shows a prompt and makes it visible; false when a hang-up or SIGTERM
// came meanwhile, so that an answer typed ahead and already in the input
// buffer is not taken.
bool ask(const char* prompt)
{
    std::fputs(prompt, stdout);
    flushout();
    return !endrequested();
}

// Every message of the program: "tobrel: what: why", or "tobrel: what"
// where there is no why, on standard error.
void report(const char* what, const char* why = nullptr)
{
    if (why == nullptr)
        std::fprintf(stderr, "%s: %s\n", program, what);
    else
        std::fprintf(stderr, "%s: %s: %s\n", program, what, why);
}

// The reason a stream failed, never "Success" where errno says nothing.
const char* streamerror(int error)
{
    return std::strerror(error != 0 ? error : EIO);
}

// The answers ----------------------------------------------------------

// Longest name taken from a typed word; the buffer holds one byte more.
constexpr int wordmax = 31;

// What reading an answer gave.
enum class answer { given, nonumber, ended };

// Discards the rest of the line, its LF included, or up to end of input.
void clearline()
{
    int c;
    do
        c = std::getc(stdin);
    while (c != '\n' && c != EOF);
}

// Skips white space and takes the word, at most wordmax bytes of it; the
// rest stays in the input.
answer readword(char word[wordmax + 1])
{
    // The width keeps a long word from running past the buffer.
    static_assert(wordmax == 31, "the conversion below spells the width out");
    return std::scanf("%31s", word) == 1 ? answer::given : answer::ended;
}

// The value of c as a digit of base, or -1 when it is none.
int digitvalue(int c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

// The first input byte that is no white space, or EOF.
int skipspace()
{
    int c;
    do
        c = std::getc(stdin);
    while (c != EOF && std::isspace(c));
    return c;
}

// The base that a leading 0 or 0x gives, read from c on; c ends as the
// byte after it, and zero says whether the 0 was there.
int readbase(int& c, bool& zero)
{
    zero = c == '0';
    if (!zero)
        return 10;
    c = std::getc(stdin);
    if (c != 'x' && c != 'X')
        return 8;
    c = std::getc(stdin);
    return 16;
}

// Just past the largest magnitude the signed 32-bit range takes.
constexpr std::uint64_t beyond = std::uint64_t{1} << 31;

// The digits of the base from c on; c ends as the byte after them, and
// digits says whether there were any. Counting stops just past the range,
// so nothing overflows however many digits follow.
std::uint64_t readdigits(int& c, int base, bool& digits)
{
    std::uint64_t magnitude = 0;
    digits = false;
    for (int value; (value = digitvalue(c, base)) >= 0; c = std::getc(stdin)) {
        digits = true;
        magnitude =
            magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(value);
        if (magnitude > beyond)
            magnitude = beyond + 1;
    }
    return magnitude;
}

// A whole number as "%i" reads it: decimal, octal after 0, hexadecimal
// after 0x, with an optional sign; a number beyond the signed 32-bit range
// gives the nearest end of it. No number where one belongs is nonumber;
// the end of input, or a failed read, is ended.
answer readnumber(std::int32_t& number)
{
    int c = skipspace();
    // A failed read ends the session as the end of input does; the
    // stream's error indicator says it was a failure.
    if (c == EOF)
        return answer::ended;
    bool negative = c == '-';
    if (c == '+' || c == '-')
        c = std::getc(stdin);
    bool zero = false;
    bool digits = false;
    int base = readbase(c, zero);
    std::uint64_t magnitude = readdigits(c, base, digits);
    if (c != EOF)
        (void)std::ungetc(c, stdin);
    // A sign that the end of input cut off is the end, not an answer.
    if (!zero && !digits)
        return c == EOF ? answer::ended : answer::nonumber;

    // A number beyond 32 bits counts as the nearest end of the range.
    const std::uint64_t largest = negative ? beyond : beyond - 1;
    const auto wide = static_cast<std::int64_t>(magnitude > largest ? largest : magnitude);
    number = static_cast<std::int32_t>(negative ? -wide : wide);
    return answer::given;
}

// The commands ---------------------------------------------------------

// What a command did: nothing, a change of the list, or it ends the
// session: X, or the end of the input met.
enum class effect { none, changed, ended };

void showmenu()
{
    // Written as it stands: the formatted print's machinery is more code to
    // map at the start than the menu's few bytes.
    std::fputs(
        " == Main menu == \n"
        " \033[31;1mA\033[0mdd Person \n"
        " \033[31;1mR\033[0memove Person \n"
        " \033[31;1mS\033[0mort list\n",
        stdout);
}

// Asks for a position and takes the rest of the answer's line with it.
answer askposition(const char* prompt, std::int32_t& position)
{
    if (!ask(prompt))
        return answer::ended;
    answer given = readnumber(position);
    if (given != answer::ended)
        clearline();
    return given;
}

// Puts the name at the position: first at 1 or less, else after the
// element before the position, so lget walks one step short.
lnode* place(lnode*& head, char* name, std::int32_t position)
{
    if (position > 1)
        return ladd(lget(head, static_cast<std::uint32_t>(position - 1)), name);
    lnode* added = ladd(nullptr, name);
    if (added != nullptr) {
        added->next = head;
        head = added;
    }
    return added;
}

// Adds a typed name at a typed position; an empty list takes it without
// asking where.
effect addname(lnode*& head)
{
    char word[wordmax + 1];
    if (!ask("Please enter name: ") || readword(word) == answer::ended)
        return effect::ended;
    clearline();

    bool wasempty = head == nullptr;
    std::int32_t position = 1;
    if (!wasempty) {
        answer given =
            askposition("Please enter the position where you want to add the name: ", position);
        if (given != answer::given)
            return given == answer::ended ? effect::ended : effect::none;
    }

    char* name = storename(word);
    lnode* added = name != nullptr ? place(head, name, position) : nullptr;
    if (added == nullptr) {
        if (name != nullptr)
            releasename(name);
        report("cannot add name", std::strerror(ENOMEM));
        return effect::none;
    }
    if (wasempty) {
        std::printf("Added ");
        showname(name);
        std::printf(" to list");
    }
    return effect::changed;
}

// Removes the name at a typed position.
effect removename(lnode*& head)
{
    if (head == nullptr)
        return effect::none;
    std::int32_t position = 0;
    answer given =
        askposition("Please enter the position of the element you want to remove: ", position);
    if (given != answer::given)
        return given == answer::ended ? effect::ended : effect::none;

    if (position <= 1) {
        std::printf("Removing element %i (start)", static_cast<int>(position));
        releasename(head->name);
        head = lremove(head);
        return effect::changed;
    }
    lnode* before = lget(head, static_cast<std::uint32_t>(position - 1));
    lnode* doomed = before->next;
    if (doomed == nullptr)
        return effect::none;
    releasename(doomed->name);
    before->next = lremove(doomed);
    return effect::changed;
}

// True when no name is greater than the one after it: a stable sort would
// move nothing.
bool inorder(const lnode* first)
{
    for (; first != nullptr && first->next != nullptr; first = first->next)
        if (compare(first->name, first->next->name) > 0)
            return false;
    return true;
}

effect sortnames(lnode* head)
{
    if (inorder(head))
        return effect::none;
    if (lsort(head, compare) == nullptr) {
        report("cannot sort", std::strerror(ENOMEM));
        return effect::none;
    }
    return effect::changed;
}

void readersnote()
{
    report("storage.dat is read by another program; waiting a few seconds for it to finish");
}

void waitingnote()
{
    report(
        "storage.dat is held by another program; waiting for it (Ctrl-C leaves, changing "
        "nothing)");
}

// The session's end besides X and the end of input ------------------------

// A descriptor that fails every read and every write at once: a path-only
// one of the root folder, which any process may have, needs no /dev/null
// and, unlike a pipe's end, no new kernel object to make at each start.
int deadend = -1;

void endsession(int)
{
    ending = 1;
    // A read waiting on input, restarted after this handler, fails, and a
    // failed read ends the session as the end of input does; a write
    // waiting on a reader that stopped reading, or on a standard error
    // nobody reads, fails instead of holding the session.
    for (int fd = 0; fd <= 2; fd++)
        (void)dup2(deadend, fd);
}

// Makes sure descriptors 0 to 2 are taken before any file is opened: a
// closed one gets a pipe's end that fails every use, so the stream reports
// the error as it would have, and no file opened later can take its place.
void holdstandardstreams()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) >= 0)
            continue;
        int ends[2];
        if (pipe(ends) != 0)
            continue;
        // The end that cannot be used the stream's way: a read of the
        // write end, or a write of the read end, fails with EBADF.
        int standin = fd == 0 ? ends[1] : ends[0];
        (void)dup2(standin, fd);
        for (int end : ends)
            if (end != fd)
                (void)close(end);
    }
}

// Made before the list is opened, so that a session that could load the
// list has it: the descriptors the save needs are then those the load did.
void makedeadend()
{
    deadend = openat(AT_FDCWD, "/", O_PATH | O_CLOEXEC);
}

// From here on a broken pipe or a file-size limit makes a write fail
// instead of killing the program, and a hang-up or SIGTERM ends the session
// as the end of input does.
void catchsignals()
{

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    (void)sigaction(SIGPIPE, &ignore, nullptr);
    (void)sigaction(SIGXFSZ, &ignore, nullptr);

    // SA_RESTART keeps writes to standard output whole across the signal.
    struct sigaction end {};
    end.sa_handler = endsession;
    end.sa_flags = SA_RESTART;
    (void)sigemptyset(&end.sa_mask);
    for (int number : std::array{SIGHUP, SIGTERM}) {
        // A signal ignored by whoever started us (nohup) stays ignored.
        struct sigaction was {};
        if (sigaction(number, nullptr, &was) == 0 && was.sa_handler == SIG_IGN)
            continue;
        if (deadend >= 0)
            (void)sigaction(number, &end, nullptr);
    }
}

// Ctrl-C, Ctrl-\ and Ctrl-Z wait while the list is saved and the outcome
// told, as an editor holds them while it writes: a list half written, or
// a rescue file nobody heard of, would be worse than a late end.
class heldsignals {
public:
    heldsignals()
    {
        sigset_t held;
        (void)sigemptyset(&held);
        for (int number : std::array{SIGINT, SIGQUIT, SIGTSTP})
            (void)sigaddset(&held, number);
        (void)sigprocmask(SIG_BLOCK, &held, &before_);
    }
    heldsignals(const heldsignals&) = delete;
    heldsignals& operator=(const heldsignals&) = delete;
    ~heldsignals() { (void)sigprocmask(SIG_SETMASK, &before_, nullptr); }

private:
    sigset_t before_{};
};

// The menu, shown until X or the end of input; true when a command
// changed the list.
// Carries out the command the byte names; any other byte does nothing.
effect command(int letter, lnode*& head)
{
    switch (letter) {
    case 'A':
        return addname(head);
    case 'R':
        return removename(head);
    case 'S':
        return sortnames(head);
    case 'X':
        return effect::ended;
    default:
        return effect::none;
    }
}

bool session(lnode*& head)
{
    bool changed = false;
    std::int32_t running = 1;
    while (running != 0 && !endrequested()) {
        showmenu();
        showlist(head);
        if (!ask("Your choice\xA8 "))
            break;
        int letter = std::getc(stdin);
        if (letter == EOF)
            break;
        clearline();
        if (letter > 'Z')
            letter -= 32;
        effect done = command(letter, head);
        changed = changed || done == effect::changed;
        if (done == effect::ended)
            running = 0;
    }
    return changed;
}

// Closes standard output, whose last bytes may fail only now; 1 when
// anything written to it was lost.
int closeout()
{
    flushout();
    bool failed = std::ferror(stdout) != 0;
    if (std::fclose(stdout) == EOF && outputerror == 0)
        outputerror = errno;
    if (!failed && outputerror == 0)
        return 0;
    report("standard output", streamerror(outputerror));
    return 1;
}

// Loads the list, or says why it cannot: false then, and no session
// starts.
bool loadlist(listfile& loaded, lnode*& head)
{
    loadfault fault = loadfault::none;
    int loaderrno = 0;
    std::FILE* stream = openlist(storagefile, loaded, fault, loaderrno, waitingnote);
    // Only a missing list starts empty; any other list that cannot be read
    // whole would be saved back shortened.
    if (stream != nullptr) {
        head = linsert(head, loadfile(stream, loaderrno, &loaded.digest));
        if (loaderrno == 0 && std::fclose(stream) == EOF)
            loaderrno = errno;
    }
    if (fault != loadfault::none || loaderrno != 0) {
        report("cannot load storage.dat", loaderror(fault, loaderrno));
        return false;
    }
    // Someone only viewing can go on; someone editing knows before typing.
    if (std::string why = unwritable(loaded); !why.empty())
        report("storage.dat cannot be written", why.c_str());
    else if (why = unrescued(loaded); !why.empty())
        report("storage.dat has no folder for a rescue file", why.c_str());
    if (std::string why = unlocked(loaded); !why.empty())
        report("storage.dat cannot be locked", why.c_str());
    for (const leftover& left : leftbehind(loaded))
        report(left.what.c_str(), left.why.c_str());
    return true;
}

// Saves a changed list, then reports standard output and input, each
// with the first reason it failed for; the exit status.
int savelist(lnode* head, listfile& loaded, bool changed, int inputerror)
{
    int status = 0;
    flushout();
    heldsignals saving;
    // A session that changed nothing leaves the file as it was, or absent.
    if (changed) {
        saveoutcome saved = savestorage(head, loaded, readersnote);
        // A saved list may come with a note of what it could not keep.
        if (std::string why = reason(saved); !saved.what.empty())
            report(saved.what.c_str(), why.empty() ? nullptr : why.c_str());
        if (saved.end != saveend::saved)
            status = 1;
    }
    // After a hang-up or SIGTERM nobody reads them any more.
    if (!endrequested())
        status |= closeout();
    if (inputerror != 0 && !endrequested()) {
        report("standard input", streamerror(inputerror));
        status = 1;
    }
    return status;
}

}  // namespace

int main()
{
    holdstandardstreams();
    makedeadend();
    listfile loaded;
    lnode* head = nullptr;
    if (!loadlist(loaded, head)) {
        // No session starts, so none is ended; its descriptor is given
        // back, as the load may have failed for want of descriptors.
        if (deadend >= 0)
            (void)close(deadend);
        return 1;
    }
    catchsignals();
    bool changed = session(head);
    // Taken at once: errno still holds the reason of a read that failed
    // and ended the session, which is reported once the list is safe.
    int inputerror = std::ferror(stdin) ? (errno != 0 ? errno : EIO) : 0;
    return savelist(head, loaded, changed, inputerror);
}
