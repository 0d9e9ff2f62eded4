#include "reading.hpp"

#include "readint.hpp"

#include <cstdint>
#include <cstdio>

void clearline(std::FILE* stream)
{
    int c;
    do
        c = std::getc(stream);
    while (c != '\n' && c != EOF);
}

answer readword(std::FILE* stream, char word[wordmax + 1])
{
    // The width keeps a long word from running past the buffer.
    static_assert(wordmax == 31, "the conversion below spells the width out");
    if (std::fscanf(stream, "%31s", word) != 1)
        return answer::ended;
    return answer::given;
}

answer readnumber(std::FILE* stream, std::int32_t& number)
{
    IntAnswer read = readint(stream);
    switch (read.status) {
    case IntStatus::number:
        // A number beyond 32 bits counts as the nearest end of the range.
        number = read.value;
        return answer::given;
    case IntStatus::none:
        // A sign that the end of input cut off is the end, not an answer.
        return std::feof(stream) ? answer::ended : answer::nonumber;
    case IntStatus::end:
    case IntStatus::error:
        // A failed read ends the session as the end of input does; the
        // stream's error indicator says it was a failure.
        break;
    }
    return answer::ended;
}
