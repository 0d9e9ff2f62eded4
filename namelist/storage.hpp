// The storage file: storage.dat, one name a line, carried between a stream
// and the name chain; which file may be loaded, the lock that lets one
// session at a time work on a folder's list, and the save, which replaces
// the list loaded, and only while nobody else has changed it.
#pragma once

#include "namechain.hpp"

#include <cstddef>
#include <cstdio>
#include <string>

#include <sys/stat.h>

// Ends the text at its first CR or LF.
char* removeCRLF(char* text);
// A chain of the stream's lines, each line whole; null for an empty
// stream. error is 0, or the errno of a failed read or of memory running
// out, and then the chain is incomplete.
lnode* loadfile(std::FILE* stream, int& error);
// Writes each name and an LF; returns where the walk stopped.
lnode* savefile(lnode* first, std::FILE* stream);
// The bytes savefile writes for the chain: each name and its LF.
std::size_t savedsize(const lnode* first);

// Not an errno: the path names something other than a regular file.
constexpr int notregular = -1;

// The reason for an errno, or for notregular.
const char* storageerror(int error);

// The list's file as the load found it, kept open for the save, which
// replaces this same file; fd -1 when there was none, and then link holds
// the link to no file that stood in its place, or st_ino 0.
struct listfile {
    int fd = -1;
    struct stat status {};
    struct stat link {};
};

// The list's file opened for reading, described in list. Null with error 0
// when there is no list (no file, or a link to none); null with an errno or
// notregular when it cannot be loaded. Never waits on a FIFO or a device.
std::FILE* openlist(const char* path, listfile& list, int& error);

// Takes the lock of the current folder, held until the process ends, by
// whatever means. Calls waiting once before it waits for another holder.
// A folder that cannot be opened or locked is used without the lock.
void lockfolder(void (*waiting)());

// How a save went, in the words of a report: ok, or what failed and why.
struct saveoutcome {
    bool ok = true;
    std::string what;
    std::string why;
};

// Writes the chain's names to the list at path, which the load found as
// loaded: it stays the user's file as it was, with its owner, group,
// permissions, attributes, links and name. A save that fails leaves the
// old list as it was, or names where a copy of it is kept; a list changed
// since the load is left alone and the names go into a new file beside it.
saveoutcome savestorage(lnode* first, const listfile& loaded, const char* path);
