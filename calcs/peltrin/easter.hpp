// The day of Easter Sunday by Gauss's rule with the fixed constants 24 and 5.
#pragma once

#include <cstdint>

struct Easter {
    bool april;        // March otherwise
    std::int16_t day;  // below 22 in March for some negative years
};

Easter easter(std::int16_t year);
