// Names read from a stream, kept in the large blocks the stream is read
// into: a line becomes a name where it lies, its LF replaced by the NUL.
// A typed name is a heap buffer of its own; releasename tells the two
// apart.
#pragma once

#include <cstddef>
#include <cstdio>

struct nameblock;

// Where a stream's reading stands.
struct namereader {
    std::FILE* stream{};
    nameblock* block{};
    // The next line starts at start; bytes up to scanned hold no LF; the
    // block holds filled bytes of the stream.
    std::size_t start{};
    std::size_t scanned{};
    std::size_t filled{};
    bool ended{};
};

// The stream's next line as a name, ending at its first CR, LF or NUL; a
// last line without LF counts. Null at the end of the stream, or with
// error set to the errno of a failed read or of memory running out.
char* readname(namereader& reader, int& error);
// Frees a typed name; a loaded name is given up, and its block is freed
// with the last of its names.
void releasename(char* name);

// A sort moves the loaded names into a fresh block and then lines them up
// there in their sorted order, so that the sorted list lies together and
// in sequence again.
bool loadedname(const char* name);
// A fresh block of size bytes for loaded names to move into; null when no
// memory is left.
nameblock* newroom(std::size_t size);
// Copies a loaded name of the given length and its NUL to the offset in
// the fresh block and gives up the old place; returns the new one.
char* movename(char* name, std::size_t length, nameblock* room, std::size_t offset);
// The bytes of a fresh block, for a sort to rearrange the names it moved
// there.
char* roombytes(nameblock* room);
