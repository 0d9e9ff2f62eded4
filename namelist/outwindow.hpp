// Output gathered in a window of a mebibyte and handed to its stream in
// one write whenever it fills: a formatted print for every line of a long
// list costs far more than the line's bytes. The bytes reach the stream in
// order, so its buffer, its error flag and errno report as for any write.
#pragma once

#include <cstddef>
#include <cstdio>

// One window serves the whole program, which writes one list at a time:
// start with an empty window on a stream and drain it before the stream is
// used otherwise.
struct outwindow {
    std::FILE* stream{};
    std::size_t used{};
};

void put(outwindow& out, const char* bytes, std::size_t length);
void put(outwindow& out, const char* text);
void put(outwindow& out, char c);
// The number in decimal, with a minus sign when it is negative.
void putnumber(outwindow& out, int number);
// Hands what the window holds to the stream, which then holds it all.
void drain(outwindow& out);
