// miraxo: the 32 bits of the single-precision float 137.283, most
// significant bit first.
#include "closeout.hpp"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>

static_assert(std::numeric_limits<float>::is_iec559, "float must be IEEE 754 binary32");

namespace {

float value;

}  // namespace

int main()
{
    value = 137.283f;
    // The pattern is read as one 32-bit number, so the order of the float's
    // bytes in memory plays no part.
    const std::uint32_t pattern = std::bit_cast<std::uint32_t>(value);
    for (std::int16_t bit = 31; bit >= 0; --bit) {
        if ((pattern >> bit) & 1u)
            std::printf("1");
        else
            std::printf("0");
    }

    return closeout("miraxo");
}
