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
int compare(const char* a, const char* b);
// Splices the second chain in right after the element.
lnode* linsert(lnode* element, lnode* second);
int showlist(lnode* first);

// A walk from element to element that has the name some elements ahead
// fetched into the cache: after a sort the names lie anywhere in the
// store, and waiting for each in turn would take most of the walk.
struct chainwalk {
    explicit chainwalk(lnode* first) : element(first), ahead(first)
    {
        for (int i = 0; i < distance && ahead != nullptr; i++)
            ahead = ahead->next;
    }
    void step()
    {
        element = element->next;
        if (ahead != nullptr) {
            __builtin_prefetch(ahead->name);
            ahead = ahead->next;
        }
    }

    lnode* element;
    lnode* ahead;
    // Enough names on their way to cover the wait for memory.
    static constexpr int distance = 16;
};

// The names' bytes, loaded and typed alike, live in one store of large
// blocks; they stay there until the program ends.
struct nameblock;

// A copy of the text in the store; null when no memory is left.
char* storename(const char* text);
// Gives the name up. Only the name stored last gives its bytes back at
// once, so that a name whose element could not be had costs nothing.
void releasename(char* name);

// Where the reading of a stream's lines into the store stands. A line
// becomes a name where it was read, its LF replaced by the NUL.
struct namereader {
    std::FILE* stream{};
    nameblock* block{};
    // The next line starts at start; the block holds filled bytes of the
    // stream. Bytes up to scanned hold no LF, and no CR or NUL unless the
    // line is cut: its name ended at one of them, and only its LF is
    // still looked for.
    std::size_t start{};
    std::size_t scanned{};
    std::size_t filled{};
    bool cut{};
    bool ended{};
    // 0, or the errno of the read that failed or of the memory that ran
    // out.
    int error{};
};

// The stream's next line as a name, ending at its first CR, LF or NUL; a
// last line without LF counts, and a long line stays whole. Null at the
// end of the stream or when the reader's error is set.
char* readname(namereader& reader);

// A line's number kept as its decimal text and counted up: a conversion
// with its divisions for every line of a long list costs a third of the
// list's display.
class linenumber {
public:
    // The digits, and bytes past them to the size.
    const char* text() const { return digits_; }
    std::size_t length() const { return length_; }
    static constexpr std::size_t size = 24;
    void up()
    {
        std::size_t at = length_;
        while (at > 0 && digits_[at - 1] == '9')
            digits_[--at] = '0';
        if (at > 0) {
            digits_[at - 1]++;
            return;
        }
        // All nines: one more digit, a 1 and the zeros.
        digits_[0] = '1';
        digits_[length_++] = '0';
    }

private:
    // More digits than any count of elements memory can hold.
    char digits_[size] = {'1'};
    std::size_t length_ = 1;
};

// Output gathered in a buffer and handed to its stream's descriptor in one
// write whenever it fills, and when the buffer goes: a formatted print for
// every line of a long list costs far more than the line's bytes, and
// stdio would split each buffer in two writes at the edge of its own.
// Write errors show in the stream's error flag, as for any write.
class outbuffer {
public:
    explicit outbuffer(std::FILE* stream) : stream_(stream) {}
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
    // The text up to its NUL, copied a word at a time.
    void put(const char* text);
    // A line's number, copied as a whole array, which costs less than a
    // copy of its length.
    void put(const linenumber& number)
    {
        room(linenumber::size);
        std::memcpy(bytes_ + used_, number.text(), linenumber::size);
        used_ += number.length();
    }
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

private:
    void drain();
    void room(std::size_t length)
    {
        if (sizeof bytes_ - used_ < length)
            drain();
    }
    void putlong(const char* bytes, std::size_t length);

    std::FILE* stream_;
    std::size_t used_{};
    // As much as a pipe takes at once; small enough to stay in the cache.
    char bytes_[std::size_t{1} << 16];
};
