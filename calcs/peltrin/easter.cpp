#include "easter.hpp"

// Every value stays 16 bits wide and every remainder truncates, so negative
// years keep their negative remainders: -32768 comes out as March -5.
Easter easter(std::int16_t year)
{
    const auto a = static_cast<std::int16_t>(year % 19);
    const auto b = static_cast<std::int16_t>(year % 4);
    const auto c = static_cast<std::int16_t>(year % 7);
    const auto d = static_cast<std::int16_t>((19 * a + 24) % 30);
    const auto e = static_cast<std::int16_t>((2 * b + 4 * c + 6 * d + 5) % 7);
    const auto s = static_cast<std::int16_t>(d + e);

    if (s < 10)
        return {false, static_cast<std::int16_t>(s + 22)};
    return {true, static_cast<std::int16_t>(s - 9)};
}
