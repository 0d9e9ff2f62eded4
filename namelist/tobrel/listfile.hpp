// The list's file before the menu: which file may be loaded, and the lock
// that lets one session at a time work on the list in a folder.
#pragma once

#include <cstdio>

#include <sys/stat.h>

// The list's file as the load found it, kept open for the save, which
// replaces this same file; fd -1 when there was none.
struct listfile {
    int fd = -1;
    struct stat status {};
};

// Not an errno: the path names something other than a regular file.
constexpr int notregular = -1;

// The reason for an errno, or for notregular.
const char* storageerror(int error);

// The open descriptor as a stream while error is 0; otherwise, or when
// that fails, the descriptor is closed, error says why, and null.
std::FILE* streamfor(int fd, const char* mode, int& error);

// The list's file opened for reading, described in list. Null with error 0
// when there is no list (no file, or a link to none); null with an errno or
// notregular when it cannot be loaded. Never waits on a FIFO or a device.
std::FILE* openlist(const char* path, listfile& list, int& error);

// Takes the lock of the current folder, held until the process ends, by
// whatever means. Calls waiting once before it waits for another holder.
// A folder that cannot be opened or locked is used without the lock.
void lockfolder(void (*waiting)());
