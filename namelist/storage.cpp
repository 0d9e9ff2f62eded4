#include "storage.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Every name has a buffer of at least 32 bytes, as a typed name does.
constexpr std::size_t namesize = 32;

// A heap copy of the text, or null when no memory is left.
char* newname(const char* text)
{
    std::size_t length = std::strlen(text);
    std::size_t size = length + 1 > namesize ? length + 1 : namesize;
    char* name = new (std::nothrow) char[size];
    if (name != nullptr)
        std::memcpy(name, text, length + 1);
    return name;
}

}  // namespace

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

    // One line buffer grows to the longest line; each name gets its own
    // copy, so a long line stays one name.
    char* line = nullptr;
    std::size_t capacity = 0;
    lnode* first = nullptr;
    lnode* last = nullptr;
    errno = 0;
    while (getline(&line, &capacity, stream) >= 0) {
        char* name = newname(removeCRLF(line));
        lnode* added = name != nullptr ? ladd(last, name) : nullptr;
        if (added == nullptr) {
            delete[] name;
            error = ENOMEM;
            break;
        }
        if (first == nullptr)
            first = added;
        last = added;
        errno = 0;
    }
    // Short of the end, the list would be saved back without its tail: a
    // failed read, or no memory for the line itself, is an error.
    if (error == 0 && !std::feof(stream))
        error = errno != 0 ? errno : EIO;
    std::free(line);
    return first;
}

lnode* savefile(lnode* first, std::FILE* stream)
{
    if (stream == nullptr || first == nullptr)
        return first;
    lnode* element = first;
    for (; element != nullptr; element = element->next) {
        // Write errors show in the stream's error flag, which the caller
        // looks at once.
        (void)std::fputs(element->name, stream);
        (void)std::putc('\n', stream);
    }
    return element;
}

std::size_t savedsize(const lnode* first)
{
    std::size_t size = 0;
    for (; first != nullptr; first = first->next)
        size += std::strlen(first->name) + 1;
    return size;
}
