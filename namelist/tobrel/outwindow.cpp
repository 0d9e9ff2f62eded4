#include "outwindow.hpp"

char outbytes[windowsize];

void drain(outwindow& out)
{
    if (out.used != 0)
        (void)std::fwrite(outbytes, 1, out.used, out.stream);
    out.used = 0;
}

void putlong(outwindow& out, const char* bytes, std::size_t length)
{
    drain(out);
    if (length > windowsize) {
        // Write errors show in the stream's error flag, which the caller
        // looks at once.
        (void)std::fwrite(bytes, 1, length, out.stream);
        return;
    }
    std::memcpy(outbytes, bytes, length);
    out.used = length;
}
