// vasket: a 10 by 10 multiplication table under a title, a header row and a
// rule line.
#include "closeout.hpp"

#include <cstdint>
#include <cstdio>

int main()
{
    std::printf("*****   Multiplication Table   *****\n   |");
    for (std::int16_t column = 1; column <= 10; ++column)
        std::printf("%5i", column);
    std::printf("\n-------------------------------------------------------");
    for (std::int16_t row = 1; row <= 10; ++row) {
        std::printf("\n%2i |", row);
        for (std::int16_t column = 1; column <= 10; ++column) {
            const auto product = static_cast<std::int16_t>(row * column);
            std::printf("%5i", product);
        }
    }

    // The table is still in the buffer: only the flush tells whether it
    // reached standard output.
    return closeout("vasket");
}
