// The storage file: storage.dat, one name a line, carried between a stream
// and the name chain; finding and locking the list a session edits, and
// the save, which replaces that list only while nobody else has changed
// it, and otherwise keeps the names beside it.
#pragma once

#include "namechain.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

// Ends the text at its first CR or LF.
char* removeCRLF(char* text);
// A chain of the stream's lines, each line whole; null for an empty
// stream. error is 0, or the errno of a failed read or of memory running
// out, and then the chain is incomplete. digest, where given, gets
// linedigest's value of the bytes read.
lnode* loadfile(std::FILE* stream, int& error, std::uint64_t* digest = nullptr);
// Writes each name and an LF; returns where the walk stopped.
lnode* savefile(lnode* first, std::FILE* stream);
// The bytes savefile writes for the chain: each name and its LF.
std::size_t savedsize(const lnode* first);

// An open descriptor, closed when its owner goes.
class descriptor {
public:
    descriptor() = default;
    explicit descriptor(int fd) : fd_(fd) {}
    descriptor(descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    descriptor& operator=(descriptor&& other) noexcept;
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor();

    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A folder the session may make files in. One that may be written but not
// read is opened as a path only: it takes new files, but cannot be synced
// or asked for its flags itself.
struct folder {
    descriptor fd;
    bool readable = false;
    std::string shown;  // its path from the current folder, "" for that
};

// Why a list cannot be loaded beyond an errno: no regular file, a file of
// the kernel's own (proc, sysfs and their kind), or a name that led to
// another file at every attempt.
enum class loadfault { none, errno_set, notregular, kernelfile, keptreplaced };

// The list as the load found it, kept for the save. The load does all the
// finding, once: the save acts on these descriptors, never on the list's
// path looked up again.
struct listfile {
    std::string path;       // the list's name in the current folder
    folder here;            // the current folder
    descriptor fd;          // the list loaded, or closed when there was none
    bool writable = false;  // fd may write; else writeerror says why not
    int writeerror = 0;
    // The write lock on fd, which keeps sessions apart; lockerror says why
    // it could not be had.
    bool locked = false;
    int lockerror = 0;
    struct stat status {};  // fd's as loaded
    // On a file system whose time stamps are whole seconds, a change
    // within the load's second shows only in the bytes.
    bool coarse = false;
    std::uint64_t digest = 0;

    // Where the list lies: its folder, reached through the symbolic links
    // of the path's last part, and its name there; whereerror when that
    // folder could not be had. where stays closed while the links stay in
    // the current folder, which then holds the list: one descriptor less.
    folder where;
    std::string name;
    int whereerror = 0;
    const folder& listfolder() const { return where.fd.open() ? where : here; }

    // Where there was no list: a descriptor held from the load for the
    // save's new file, given up just before the save makes it, or why
    // none could be had (too many open files), and then nothing can be
    // saved.
    descriptor spare;
    int spareerror = 0;

    // Why the current folder takes no new file (a rescue file, or a first
    // list), 0 where it does: asked once, at the load.
    int hereerror = 0;

    // A dangling symbolic link that stood for the list, known by its text
    // and its own status, so that a link planted since takes nothing.
    bool dangling = false;
    std::string linktext;
    struct stat link {};
};

// Opens and locks the list at the path in the current folder and returns
// a stream to load it from. Null with fault none when there is no list
// (no file, or a dangling symbolic link). Calls waiting once before it
// waits for a lock or a lease that another program holds. Never waits on
// a FIFO or a device.
std::FILE* openlist(const char* path, listfile& list, loadfault& fault, int& error,
                    void (*waiting)());

// The reason for a fault of the load.
const char* loaderror(loadfault fault, int error);

// Empty when a changed list can be saved in place of the loaded one; else
// why not, and whether the names would then be kept beside it.
std::string unwritable(const listfile& list);
// Empty when a failed save would keep the names in a rescue file; else
// why no folder takes that file. Asked only where unwritable is empty, as
// otherwise that says what becomes of the names.
std::string unrescued(const listfile& list);
// Empty when the list could be locked, or need not be; else why not, and
// what that means for sessions at once.
std::string unlocked(const listfile& list);

// How a save ended: the list holds the names; or the list was not the one
// loaded, and the names are kept beside it; or what failed, and where the
// names are.
enum class saveend { saved, keptbeside, failed };

struct saveoutcome {
    saveend end = saveend::saved;
    std::string what;         // for keptbeside and failed; a note on a saved list
    int error = 0;            // the errno of what failed; 0 where no call did
    std::string cause;        // why, where no call failed
    std::string oldcopy;      // the old list, kept while it was overwritten
    bool torn = false;        // the list may be half written, and no copy is kept
    bool rescuing = false;    // the names are not in the list:
    std::string rescue;       // the file that holds them,
    int rescueerror = 0;      // or why none could:
    std::string rescuecause;  // where no call failed
};

// What a save that did not finish left beside the list or in the current
// folder, for a message each before the first menu: what it means, and
// what the user may do.
struct leftover {
    std::string what;
    std::string why;
};
std::vector<leftover> leftbehind(const listfile& list);

// The text after "what: " in a message of the outcome.
std::string reason(const saveoutcome& outcome);

// Writes the chain's names to the list found at the load; it stays the
// user's file as it was, with its owner, group, permissions, attributes,
// links and name. Whatever fails, the names go somewhere, and the outcome
// says where. Calls waiting once before it waits a few seconds for a
// program that reads the list to let go, where the load could not lock it.
saveoutcome savestorage(lnode* first, listfile& list, void (*waiting)() = nullptr);
