#include "easter.hpp"

// Every value stays 16 bits wide and every remainder truncates, so negative
// years keep their negative remainders: -32768 comes out as March -5.
Easter easter(std::int16_t year)
{
    const std::int16_t a = year % 19;
    const std::int16_t b = year % 4;
    const std::int16_t c = year % 7;
    const std::int16_t d = (19 * a + 24) % 30;
    const std::int16_t e = (2 * b + 4 * c + 6 * d + 5) % 7;
    const std::int16_t s = d + e;

    if (s < 10)
        return {false, static_cast<std::int16_t>(s + 22)};
    return {true, static_cast<std::int16_t>(s - 9)};
}
