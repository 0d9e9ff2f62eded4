#include "readyear.hpp"

#include "readint.hpp"

#include <cstdint>
#include <cstdio>

Answer readyear(std::FILE* stream, std::int16_t& year)
{
    const IntAnswer answer = readint(stream);
    switch (answer.status) {
    case IntStatus::none:
        return Answer::no_number;
    case IntStatus::end:
        return Answer::end_of_input;
    case IntStatus::error:
        return Answer::read_error;
    case IntStatus::number:
        break;
    }
    // A read that failed behind the digits may have cut the year short.
    if (std::ferror(stream))
        return Answer::read_error;
    if (answer.outside || answer.value < INT16_MIN || answer.value > INT16_MAX)
        return Answer::out_of_range;
    year = static_cast<std::int16_t>(answer.value);
    return Answer::number;
}
