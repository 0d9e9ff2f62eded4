#include "storage.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

char* removeCRLF(char* text)
{
    for (std::size_t i = std::strlen(text); i > 0; i--)
        if (text[i - 1] == '\r' || text[i - 1] == '\n')
            text[i - 1] = '\0';
    return text;
}

lnode* loadfile(std::FILE* stream, int& error)
{
    error = 0;
    if (stream == nullptr)
        return nullptr;

    // The names stay where the stream's bytes were read, in large blocks,
    // so a long line stays one name.
    namereader reader{.stream = stream};
    lnode* first = nullptr;
    lnode* last = nullptr;
    while (char* name = readname(reader)) {
        lnode* added = ladd(last, name);
        if (added == nullptr) {
            releasename(name);
            error = ENOMEM;
            return first;
        }
        if (first == nullptr)
            first = added;
        last = added;
    }
    error = reader.error;
    return first;
}

lnode* savefile(lnode* first, std::FILE* stream)
{
    if (stream == nullptr || first == nullptr)
        return first;
    // Write errors show in the stream's error flag, which the caller
    // looks at once.
    outwindow out(stream);
    chainwalk walk(first);
    for (; walk.element != nullptr; walk.step()) {
        out.put(walk.element->name);
        out.put('\n');
    }
    return walk.element;
}

std::size_t savedsize(const lnode* first)
{
    std::size_t size = 0;
    for (; first != nullptr; first = first->next)
        size += std::strlen(first->name) + 1;
    return size;
}
