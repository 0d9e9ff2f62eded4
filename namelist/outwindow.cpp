#include "outwindow.hpp"

#include <charconv>
#include <cstring>

namespace {

// A window the size of the whole output would be slower: every mebibyte
// of fresh memory costs its page faults, and this one is reused.
constexpr std::size_t windowsize = std::size_t{1} << 20;
char window[windowsize];

// Makes room for length bytes, which must fit in the window.
char* room(outwindow& out, std::size_t length)
{
    if (windowsize - out.used < length)
        drain(out);
    return window + out.used;
}

}  // namespace

void put(outwindow& out, const char* bytes, std::size_t length)
{
    if (length > windowsize) {
        drain(out);
        // Write errors show in the stream's error flag, which the caller
        // looks at once.
        (void)std::fwrite(bytes, 1, length, out.stream);
        return;
    }
    std::memcpy(room(out, length), bytes, length);
    out.used += length;
}

void put(outwindow& out, const char* text)
{
    put(out, text, std::strlen(text));
}

void put(outwindow& out, char c)
{
    *room(out, 1) = c;
    out.used++;
}

void putnumber(outwindow& out, int number)
{
    // A sign and ten digits.
    constexpr std::size_t longest = 11;
    char* at = room(out, longest);
    out.used = static_cast<std::size_t>(std::to_chars(at, at + longest, number).ptr - window);
}

void drain(outwindow& out)
{
    if (out.used != 0)
        (void)std::fwrite(window, 1, out.used, out.stream);
    out.used = 0;
}
