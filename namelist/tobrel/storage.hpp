// The storage file: one name per line, carried between a stream and the
// name chain.
#pragma once

#include "namechain.hpp"

#include <cstddef>
#include <cstdio>

// Ends the text at its first CR or LF.
char* removeCRLF(char* text);
// A chain of the stream's lines, each line whole; null for an empty
// stream. error is 0, or the errno of a failed read or of memory running
// out, and then the chain is incomplete.
lnode* loadfile(std::FILE* stream, int& error);
// Writes each name and an LF; returns where the walk stopped.
lnode* savefile(lnode* first, std::FILE* stream);
// The bytes savefile writes for the chain: each name and its LF.
std::size_t savedsize(const lnode* first);
