#include "reading.hpp"

#include <cctype>
#include <cstdio>

bool readname(std::FILE* in, char (&name)[namelength + 1])
{
    int c;
    do
        c = std::getc(in);
    while (c != EOF && std::isspace(c));
    if (c == EOF)
        return false;
    int length = 0;
    for (; c != EOF && !std::isspace(c); c = std::getc(in)) {
        if (length < namelength)
            name[length++] = static_cast<char>(c);
    }
    name[length] = '\0';
    (void)std::ungetc(c, in);  // the white space ends the word, not the line
    return true;
}
