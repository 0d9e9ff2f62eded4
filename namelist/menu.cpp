// tobrel: edit the list of names kept in storage.dat.
#include "nameblocks.hpp"
#include "namechain.hpp"
#include "reading.hpp"
#include "storage.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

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

void nomemory(const char* what)
{
    std::fprintf(stderr, "tobrel: %s: %s\n", what, std::strerror(ENOMEM));
}

// Adds a typed name at a typed position; false when the input ended.
bool addname(lnode*& head)
{
    std::printf("Please enter name: ");
    flushout();
    char word[wordmax + 1];
    if (readword(stdin, word) == answer::ended)
        return false;
    clearline(stdin);

    char* name = new (std::nothrow) char[wordmax + 1];
    if (name == nullptr) {
        nomemory("cannot add name");
        return true;
    }
    std::memcpy(name, word, sizeof word);

    if (head == nullptr) {
        lnode* added = ladd(nullptr, name);
        if (added == nullptr) {
            delete[] name;
            nomemory("cannot add name");
            return true;
        }
        head = added;
        std::printf("Added %s to list", name);
        return true;
    }

    std::printf("Please enter the position where you want to add the name: ");
    flushout();
    std::int32_t position = 0;
    answer given = readnumber(stdin, position);
    if (given == answer::ended) {
        delete[] name;
        return false;
    }
    clearline(stdin);
    if (given == answer::nonumber) {
        delete[] name;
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
        delete[] name;
        nomemory("cannot add name");
    }
    return true;
}

// Removes the name at a typed position; false when the input ended.
bool removename(lnode*& head)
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
        return true;
    }
    lnode* before = lget(head, static_cast<std::uint32_t>(position - 1));
    lnode* doomed = before->next;
    if (doomed == nullptr)
        return true;
    releasename(doomed->name);
    before->next = lremove(doomed);
    return true;
}

}  // namespace

int main()
{
    lnode* head = nullptr;
    int loaderror = 0;
    std::FILE* stream = std::fopen(storagefile, "r");
    head = linsert(head, loadfile(stream, loaderror));
    if (stream != nullptr)
        (void)std::fclose(stream);
    // Going on with part of the list would save it back shortened.
    if (loaderror != 0) {
        std::fprintf(stderr, "tobrel: cannot load %s: %s\n", storagefile, std::strerror(loaderror));
        return 1;
    }

    int running = 1;
    while (running != 0) {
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
            if (!addname(head))
                running = 0;
            break;
        case 'R':
            if (!removename(head))
                running = 0;
            break;
        case 'S':
            lsort(head, compare);
            break;
        case 'X':
            running = !running;
            break;
        default:
            break;
        }
    }

    int status = 0;
    flushout();
    int error = savestorage(head, storagefile);
    if (error != 0) {
        std::fprintf(stderr, "tobrel: cannot save %s: %s\n", storagefile, std::strerror(error));
        status = 1;
    }
    if (std::ferror(stdout)) {
        std::fprintf(stderr, "tobrel: %s\n", std::strerror(outputerror != 0 ? outputerror : EIO));
        status = 1;
    }
    return status;
}
