// The name chain: a singly linked chain of elements, each pointing to its
// name. The chain owns its names' bytes, which live in a store of its own,
// filled by the names typed and the lines read; lremove leaves a name's
// bytes to releasename. A chain is a pointer to its first element; null is
// the empty chain. Its lines are read from a stream and written to a
// descriptor here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct lnode {
    lnode* next{};
    char* name{};
};

// A new element after the given one (or alone, given null); null when no
// memory is left, and then the chain is unchanged.
lnode* ladd(lnode* element, char* name);
// Releases the element record, not its name; returns its successor.
lnode* lremove(lnode* element);
// Swaps the element with its successor; returns the one now first.
lnode* lswap(lnode* element);
// Walks towards the position, printing each step.
lnode* lget(lnode* element, std::uint32_t position);
// Puts the names in the order given, names that compare equal in their
// order; the elements stay. Sorted by compare, a chain that holds every
// name of the store is then laid out anew in its order, where memory
// allows. Returns first, or null when there was no memory for the work,
// and then the chain is as it was.
lnode* lsort(lnode* first, int (*order)(const char*, const char*));
int compare(const char* a, const char* b);
// Splices the second chain in right after the element.
lnode* linsert(lnode* element, lnode* second);
int showlist(lnode* first);
// Writes the name to standard output as the list shows it.
void showname(const char* name);

// A copy of the text in the store; null when no memory is left.
char* storename(const char* text);
// Gives the name up. Only the name stored last gives its bytes back at
// once, so that a name whose element could not be had costs nothing.
void releasename(char* name);

// The stream's lines as a chain of names, read into the store where they
// stay: each name ends at its line's first CR, LF or NUL, a last line
// without LF counts, and a long line stays whole. The first element, or
// null for no lines; error is 0, or the errno of the read that failed or
// of the memory that ran out, and then the chain holds the names before.
// digest is linedigest's value of every byte read.
lnode* readlines(std::FILE* stream, int& error, std::uint64_t& digest);

// Writes each name of the chain from first on and an LF to fd, from its
// offset, the bytes as they are; 0, or the errno of the write that failed.
int writelines(const lnode* first, int fd);

// A digest of bytes that is the same however they come in blocks: the
// load takes it of every byte it reads, so that a change the time stamps
// miss shows when the file is read again. Eight bytes a step in four
// lanes, so that the steps of one lane wait for each other, not all.
class linedigest {
public:
    static constexpr std::size_t stripe = 32;

    void add(const char* bytes, std::size_t length);
    // Whole stripes, while the bytes added so far are whole stripes too,
    // as the line reader's scan hands them in.
    void addstripes(const char* bytes, std::size_t count);
    // The same in groups of each stripes, count a multiple of each, with
    // between(i) called once group i is taken: the digest's steps wait
    // for each other, and what between does fills the waits.
    template <std::size_t each, class work>
    void addstripes(const char* bytes, std::size_t count, work between);
    std::uint64_t value() const;

private:
    std::uint64_t lanes_[4] = {0x243f6a8885a308d3, 0x13198a2e03707344, 0xa4093822299f31d0,
                               0x082efa98ec4e6c89};
    std::uint64_t total_ = 0;
    // The bytes of a stripe not whole yet.
    char pending_[stripe] = {};
};
