// The name chain: a singly linked chain of elements, each pointing to its
// name. The chain owns its names' bytes, which live in a store of its own,
// filled by the names typed and the lines read; lremove leaves a name's
// bytes to releasename. A chain is a pointer to its first element; null is
// the empty chain. Here too the buffer lists are written through.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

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
// order; the elements stay. Returns first, or null when there was no
// memory for the work, and then the chain is as it was.
lnode* lsort(lnode* first, int (*order)(const char*, const char*));
// The same in byte order, then the names copied in their new order into
// the store, where the memory allows, and every name not in the chain
// given up: after a sort the names lie anywhere, and every walk down the
// chain would wait for memory name by name.
lnode* lsortlayout(lnode* first);
int compare(const char* a, const char* b);
// Splices the second chain in right after the element.
lnode* linsert(lnode* element, lnode* second);
int showlist(lnode* first);

// The names' bytes, loaded and typed alike, live in one store of large
// blocks; they stay there until the program ends, or a sort lays the
// chain's names out anew.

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
    void add(const char* bytes, std::size_t length);
    std::uint64_t value() const;

private:
    static constexpr std::size_t stripe = 32;
    void addstripe(const char* bytes);

    std::uint64_t lanes_[4] = {0x243f6a8885a308d3, 0x13198a2e03707344, 0xa4093822299f31d0,
                               0x082efa98ec4e6c89};
    std::uint64_t total_ = 0;
    // The bytes of a stripe not whole yet.
    char pending_[stripe] = {};
};

// A line's number kept as its decimal text and counted up: a conversion
// with its divisions for every line of a long list costs a third of the
// list's display. The ones digit is kept apart from the text of the tens,
// which changes one line in ten: a copy of bytes just changed would wait
// for the change to reach memory on every line.
class linenumber {
public:
    // The bytes a number may take at out, more than it needs.
    static constexpr std::size_t size = 24;
    // The number written at out; past its last digit.
    char* write(char* out) const
    {
        std::memcpy(out, tens_, size - 1);
        out[tenslength_] = static_cast<char>('0' + ones_);
        return out + tenslength_ + 1;
    }
    void up()
    {
        if (++ones_ < 10)
            return;
        ones_ = 0;
        std::size_t at = tenslength_;
        while (at > 0 && tens_[at - 1] == '9')
            tens_[--at] = '0';
        if (at > 0) {
            tens_[at - 1]++;
            return;
        }
        // No tens yet or all nines: one more digit, a 1 and the zeros.
        tens_[0] = '1';
        if (tenslength_ > 0)
            tens_[tenslength_] = '0';
        tenslength_++;
    }

private:
    // More digits than any count of elements memory can hold.
    char tens_[size - 1] = {};
    std::size_t tenslength_ = 0;
    unsigned ones_ = 1;
};

// Output gathered in a buffer and handed to its stream whenever it fills,
// and when the buffer goes: a formatted print for every line of a long
// list costs far more than the line's bytes. A stream without a buffer of
// its own, as the save's, writes each in one call; a buffered one in two,
// at the edge of its buffer. Write errors show in the stream's error flag,
// as for any write.
class outbuffer {
public:
    explicit outbuffer(std::FILE* stream) : stream_(stream) {}
    // Written with write(2) instead; error() says what failed.
    explicit outbuffer(int fd) : fd_(fd) {}
    outbuffer(const outbuffer&) = delete;
    outbuffer& operator=(const outbuffer&) = delete;
    ~outbuffer() { drain(); }

    void put(const char* bytes, std::size_t length)
    {
        if (sizeof bytes_ - used_ < length) {
            putlong(bytes, length);
            return;
        }
        std::memcpy(bytes_ + used_, bytes, length);
        used_ += length;
    }
    // A text of the program's own, without its NUL.
    template <std::size_t size>
    void put(const char (&text)[size])
    {
        put(text, size - 1);
    }
    // A name up to its NUL, copied a chunk at a time: the bytes read past
    // the NUL never reach into the next page.
    void putname(const char* name);
    // Each name of the chain from first on and its LF, as the save writes
    // them.
    void putlines(const lnode* first);
    // Room for the given bytes at once: where they go, to be handed back
    // with the end of what was written there.
    char* claim(std::size_t length)
    {
        room(length);
        return bytes_ + used_;
    }
    void took(const char* end) { used_ = static_cast<std::size_t>(end - bytes_); }
    // A name whose short copy into the room at at fell short of it whole:
    // what that copy took stays, and the rest of the name follows.
    void putrest(char* at, const char* name);
    void put(char c)
    {
        if (used_ == sizeof bytes_)
            drain();
        bytes_[used_++] = c;
    }
    // The number in decimal, with a minus sign when it is negative.
    void putnumber(int number)
    {
        // A sign and ten digits.
        constexpr std::size_t longest = 11;
        if (sizeof bytes_ - used_ < longest)
            drain();
        char* at = bytes_ + used_;
        used_ = static_cast<std::size_t>(std::to_chars(at, at + longest, number).ptr - bytes_);
    }

    // Drains the buffer: 0, or the errno of the first write to the
    // descriptor that failed.
    int finish()
    {
        drain();
        return error_;
    }

private:
    void drain();
    void room(std::size_t length)
    {
        if (sizeof bytes_ - used_ < length)
            drain();
    }
    void putlong(const char* bytes, std::size_t length);
    void putline(const char* name);

    void writeall(const char* bytes, std::size_t length);

    std::FILE* stream_{};
    int fd_ = -1;
    int error_ = 0;
    std::size_t used_{};
    // As much as a pipe takes at once; small enough to stay in the cache.
    char bytes_[std::size_t{1} << 16];
};
