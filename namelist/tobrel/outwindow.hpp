// Output gathered in a window of a mebibyte and handed to its stream in
// one write whenever it fills: a formatted print for every line of a long
// list costs far more than the line's bytes. The bytes reach the stream in
// order, so its buffer, its error flag and errno report as for any write.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>

// One window serves the whole program, which writes one list at a time:
// start with an empty window on a stream and drain it before the stream is
// used otherwise.
struct outwindow {
    std::FILE* stream{};
    std::size_t used{};
};

// A window the size of the whole output would be slower: every mebibyte
// of fresh memory costs its page faults, and this one is reused.
constexpr std::size_t windowsize = std::size_t{1} << 20;
// The window itself, one for the program.
extern char outbytes[windowsize];

// Hands what the window holds to the stream, which then holds it all.
void drain(outwindow& out);
// Bytes that do not fit in what is left of the window.
void putlong(outwindow& out, const char* bytes, std::size_t length);

// The small puts are here to be inlined: a list line is a few of them.
inline void put(outwindow& out, const char* bytes, std::size_t length)
{
    if (windowsize - out.used < length) {
        putlong(out, bytes, length);
        return;
    }
    std::memcpy(outbytes + out.used, bytes, length);
    out.used += length;
}

inline void put(outwindow& out, const char* text)
{
    put(out, text, std::strlen(text));
}

inline void put(outwindow& out, char c)
{
    put(out, &c, 1);
}

// The number in decimal, with a minus sign when it is negative.
inline void putnumber(outwindow& out, int number)
{
    // A sign and ten digits.
    constexpr std::size_t longest = 11;
    if (windowsize - out.used < longest)
        drain(out);
    char* at = outbytes + out.used;
    out.used = static_cast<std::size_t>(std::to_chars(at, at + longest, number).ptr - outbytes);
}
