#include "nameblocks.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

// A block of the stream's bytes, with the names in it that are still in
// use and the bytes those take, NULs included. The records are small heap
// blocks of their own, apart from the bytes, so that looking for a name's
// block reads a few cached records instead of the first page of every
// block.
struct nameblock {
    nameblock* older;
    char* bytes;
    std::size_t size;
    std::size_t names;
    std::size_t used;
};

namespace {

// A mebibyte a block and a read: few enough calls that their cost
// vanishes, small enough that what was read is still in the cache when it
// is looked at, and that a block is freed soon after its names have moved
// on in a sort. A longer line gets a block of its own.
constexpr std::size_t blocksize = std::size_t{1} << 20;

nameblock* newest = nullptr;
// The block the last name looked for was in: names are mostly looked for
// in the order they were read.
nameblock* lasthit = nullptr;

nameblock* newblock(std::size_t size)
{
    auto* block = new (std::nothrow) nameblock{newest, nullptr, size, 0, 0};
    if (block == nullptr)
        return nullptr;
    block->bytes = static_cast<char*>(std::malloc(size));
    if (block->bytes == nullptr) {
        delete block;
        return nullptr;
    }
    newest = block;
    return block;
}

void freeblock(nameblock* block)
{
    nameblock** link = &newest;
    while (*link != block)
        link = &(*link)->older;
    *link = block->older;
    if (lasthit == block)
        lasthit = nullptr;
    std::free(block->bytes);
    delete block;
}

bool within(const nameblock* block, const char* name)
{
    // Pointers into different objects compare only through std::less.
    std::less<const char*> before;
    return !before(name, block->bytes) && before(name, block->bytes + block->size);
}

// The block that holds the name, or null for a name of its own.
nameblock* holder(const char* name)
{
    if (lasthit != nullptr && within(lasthit, name))
        return lasthit;
    for (nameblock* block = newest; block != nullptr; block = block->older)
        if (within(block, name))
            return lasthit = block;
    return nullptr;
}

// Gives up a name of the block, which is freed with the last of them.
void giveup(nameblock* block, std::size_t length)
{
    block->used -= length + 1;
    if (--block->names == 0)
        freeblock(block);
}

// Moves the unfinished line at the end of a full block to a fresh one,
// twice its length at least, so that a long line is read whole.
bool moveline(namereader& reader)
{
    nameblock* old = reader.block;
    std::size_t partial = reader.filled - reader.start;
    std::size_t size = blocksize;
    while (size - 1 < 2 * partial)
        size *= 2;
    nameblock* block = newblock(size);
    if (block == nullptr)
        return false;
    if (old != nullptr) {
        std::memcpy(block->bytes, old->bytes + reader.start, partial);
        // A block whose only line moved on holds no name.
        if (old->names == 0)
            freeblock(old);
    }
    reader.block = block;
    reader.scanned -= reader.start;
    reader.filled = partial;
    reader.start = 0;
    return true;
}

// The line from the start up to end, its LF or the end of what was read,
// which becomes its NUL; cut at its first CR or NUL.
char* takeline(namereader& reader, std::size_t end)
{
    nameblock* block = reader.block;
    char* name = block->bytes + reader.start;
    block->bytes[end] = '\0';
    // strchrnul stops at the first CR or at the NUL, in one pass.
    char* cut = strchrnul(name, '\r');
    *cut = '\0';
    auto length = static_cast<std::size_t>(cut - name);
    block->names++;
    block->used += length + 1;
    // A last line without LF ends the bytes read.
    reader.start = end < reader.filled ? end + 1 : end;
    reader.scanned = reader.start;
    return name;
}

// Frees the reader's block when no name came from it.
void dropunused(namereader& reader)
{
    if (reader.block != nullptr && reader.block->names == 0) {
        freeblock(reader.block);
        reader.block = nullptr;
    }
}

}  // namespace

char* readname(namereader& reader, int& error)
{
    for (;;) {
        if (reader.block != nullptr) {
            char* bytes = reader.block->bytes;
            const void* lf =
                std::memchr(bytes + reader.scanned, '\n', reader.filled - reader.scanned);
            if (lf != nullptr)
                return takeline(reader,
                                static_cast<std::size_t>(static_cast<const char*>(lf) - bytes));
            reader.scanned = reader.filled;
            if (reader.ended) {
                // A block kept one byte free for this: the last line's NUL.
                if (reader.start < reader.filled)
                    return takeline(reader, reader.filled);
                dropunused(reader);
                return nullptr;
            }
        }
        if (reader.block == nullptr || reader.filled == reader.block->size - 1) {
            if (!moveline(reader)) {
                error = ENOMEM;
                return nullptr;
            }
        }
        std::size_t room = std::min(reader.block->size - 1 - reader.filled, blocksize);
        errno = 0;
        std::size_t got = std::fread(reader.block->bytes + reader.filled, 1, room, reader.stream);
        reader.filled += got;
        if (got < room) {
            // Short of the end, the list would be saved back without its
            // tail: a failed read is an error.
            if (!std::feof(reader.stream)) {
                error = errno != 0 ? errno : EIO;
                dropunused(reader);
                return nullptr;
            }
            reader.ended = true;
        }
    }
}

void releasename(char* name)
{
    nameblock* block = holder(name);
    if (block == nullptr)
        delete[] name;
    else
        giveup(block, std::strlen(name));
}

bool loadedname(const char* name)
{
    return holder(name) != nullptr;
}

nameblock* newroom(std::size_t size)
{
    return newblock(size);
}

char* roombytes(nameblock* room)
{
    return room->bytes;
}

char* movename(char* name, std::size_t length, nameblock* room, std::size_t offset)
{
    char* to = room->bytes + offset;
    std::memcpy(to, name, length + 1);
    room->names++;
    room->used += length + 1;
    giveup(holder(name), length);
    return to;
}
