// tobrel: edit the list of names kept in storage.dat.
#include "listfile.hpp"
#include "namechain.hpp"
#include "reading.hpp"
#include "save.hpp"
#include "sessionend.hpp"
#include "storage.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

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

void showmenu()
{
    std::printf(
        " == Main menu == \n"
        " \033[31;1mA\033[0mdd Person \n"
        " \033[31;1mR\033[0memove Person \n"
        " \033[31;1mS\033[0mort list\n");
}

// Every message of the program: "tobrel: what: why" on standard error.
void report(const char* what, const char* why)
{
    std::fprintf(stderr, "%s: %s: %s\n", program, what, why);
}

// The reason a stream failed, never "Success" where errno says nothing.
const char* streamerror(int error)
{
    return std::strerror(error != 0 ? error : EIO);
}

void nomemory(const char* what)
{
    report(what, std::strerror(ENOMEM));
}

// Adds a typed name at a typed position, setting changed; false when the
// input ended.
bool addname(lnode*& head, bool& changed)
{
    std::printf("Please enter name: ");
    flushout();
    char word[wordmax + 1];
    if (readword(stdin, word) == answer::ended)
        return false;
    clearline(stdin);

    char* name = storename(word);
    if (name == nullptr) {
        nomemory("cannot add name");
        return true;
    }

    if (head == nullptr) {
        lnode* added = ladd(nullptr, name);
        if (added == nullptr) {
            releasename(name);
            nomemory("cannot add name");
            return true;
        }
        head = added;
        changed = true;
        std::printf("Added %s to list", name);
        return true;
    }

    std::printf("Please enter the position where you want to add the name: ");
    flushout();
    std::int32_t position = 0;
    answer given = readnumber(stdin, position);
    if (given == answer::ended) {
        releasename(name);
        return false;
    }
    clearline(stdin);
    if (given == answer::nonumber) {
        releasename(name);
        return true;
    }

    lnode* added;
    if (position <= 1) {
        added = ladd(nullptr, name);
        if (added != nullptr) {
            added->next = head;
            head = added;
        }
    } else {
        // The new name goes after the element before the position, so walk
        // one step short.
        added = ladd(lget(head, static_cast<std::uint32_t>(position - 1)), name);
    }
    if (added == nullptr) {
        releasename(name);
        nomemory("cannot add name");
        return true;
    }
    changed = true;
    return true;
}

// Removes the name at a typed position, setting changed; false when the
// input ended.
bool removename(lnode*& head, bool& changed)
{
    if (head == nullptr)
        return true;
    std::printf("Please enter the position of the element you want to remove: ");
    flushout();
    std::int32_t position = 0;
    answer given = readnumber(stdin, position);
    if (given == answer::ended)
        return false;
    clearline(stdin);
    if (given == answer::nonumber)
        return true;

    if (position <= 1) {
        std::printf("Removing element %i (start)", static_cast<int>(position));
        releasename(head->name);
        head = lremove(head);
        changed = true;
        return true;
    }
    lnode* before = lget(head, static_cast<std::uint32_t>(position - 1));
    lnode* doomed = before->next;
    if (doomed == nullptr)
        return true;
    releasename(doomed->name);
    before->next = lremove(doomed);
    changed = true;
    return true;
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

// Sorts the list, setting changed when a name moved.
void sortnames(lnode* head, bool& changed)
{
    if (inorder(head))
        return;
    if (lsort(head, compare) == nullptr) {
        nomemory("cannot sort");
        return;
    }
    changed = true;
}

void waitingnote()
{
    std::fprintf(stderr, "%s: waiting for another tobrel to finish with %s\n", program,
                 storagefile);
}

}  // namespace

int main()
{
    holdstandardstreams();
    lockfolder(waitingnote);
    int loaderror = 0;
    listfile loaded;
    // The stream stays open: the save replaces this same file.
    std::FILE* stream = openlist(storagefile, loaded, loaderror);
    // Only a missing list starts empty; any other list that cannot be read
    // whole would be saved back shortened.
    lnode* head = nullptr;
    if (stream != nullptr)
        head = linsert(head, loadfile(stream, loaderror));
    if (loaderror != 0) {
        report("cannot load storage.dat", storageerror(loaderror));
        return 1;
    }
    catchsignals();

    bool changed = false;
    int running = 1;
    while (running != 0 && !hungup()) {
        showmenu();
        showlist(head);
        std::printf("Your choice\xA8 ");
        flushout();
        int command = std::getc(stdin);
        if (command == EOF)
            break;
        clearline(stdin);
        if (command > 'Z')
            command -= 32;
        switch (command) {
        case 'A':
            if (!addname(head, changed))
                running = 0;
            break;
        case 'R':
            if (!removename(head, changed))
                running = 0;
            break;
        case 'S':
            sortnames(head, changed);
            break;
        case 'X':
            running = !running;
            break;
        default:
            break;
        }
    }
    // Taken at once: errno still holds the reason of a read that failed
    // and ended the session, which is reported once the list is safe.
    int inputerror = std::ferror(stdin) ? (errno != 0 ? errno : EIO) : 0;

    int status = 0;
    flushout();
    // A session that changed nothing leaves the file as it was, or absent.
    if (changed) {
        saveoutcome saved = savestorage(head, loaded, storagefile);
        if (!saved.ok) {
            report(saved.what.c_str(), saved.why.c_str());
            status = 1;
        }
    }
    // Standard output and input are reported only now, after the list is
    // safe, with the first reason each failed for.
    if (std::ferror(stdout)) {
        report("standard output", streamerror(outputerror));
        status = 1;
    }
    if (inputerror != 0 && !hungup()) {
        report("standard input", streamerror(inputerror));
        status = 1;
    }
    return status;
}
