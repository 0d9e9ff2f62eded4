#include "nameblocks.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

// A block of the stream's bytes, with the count of the names in it that
// are still in use.
struct nameblock {
    nameblock* older;
    std::size_t size;
    std::size_t names;
    char* bytes() { return reinterpret_cast<char*>(this + 1); }
};

namespace {

// A mebibyte a read: few enough calls that their cost vanishes, small
// enough that the block being read stays in the cache.
constexpr std::size_t blocksize = std::size_t{1} << 20;

nameblock* newest = nullptr;

nameblock* newblock(std::size_t size)
{
    void* memory = std::malloc(sizeof(nameblock) + size);
    if (memory == nullptr)
        return nullptr;
    auto* block = new (memory) nameblock{newest, size, 0};
    newest = block;
    return block;
}

void freeblock(nameblock* block)
{
    nameblock** link = &newest;
    while (*link != block)
        link = &(*link)->older;
    *link = block->older;
    std::free(block);
}

// The block that holds the name, or null for a name of its own.
nameblock* holder(const char* name)
{
    // Pointers into different objects compare only through std::less.
    std::less<const char*> before;
    for (nameblock* block = newest; block != nullptr; block = block->older) {
        const char* bytes = block->bytes();
        if (!before(name, bytes) && before(name, bytes + block->size))
            return block;
    }
    return nullptr;
}

// Moves the unfinished line at the end of a full block to a fresh one,
// twice its length at least, so that a long line is read whole.
bool moveline(namereader& reader)
{
    std::size_t partial = reader.filled - reader.start;
    std::size_t size = blocksize;
    while (size - 1 < 2 * partial)
        size *= 2;
    nameblock* old = reader.block;
    nameblock* block = newblock(size);
    if (block == nullptr)
        return false;
    if (old != nullptr) {
        std::memcpy(block->bytes(), old->bytes() + reader.start, partial);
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
    char* name = reader.block->bytes() + reader.start;
    reader.block->bytes()[end] = '\0';
    std::size_t length = std::strlen(name);
    if (char* cr = static_cast<char*>(std::memchr(name, '\r', length)))
        *cr = '\0';
    reader.block->names++;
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
            char* bytes = reader.block->bytes();
            const void* lf =
                std::memchr(bytes + reader.scanned, '\n', reader.filled - reader.scanned);
            if (lf != nullptr)
                return takeline(reader, static_cast<const char*>(lf) - bytes);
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
        std::size_t room = reader.block->size - 1 - reader.filled;
        errno = 0;
        std::size_t got = std::fread(reader.block->bytes() + reader.filled, 1, room, reader.stream);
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
    if (block == nullptr) {
        delete[] name;
        return;
    }
    if (--block->names == 0)
        freeblock(block);
}
