/*
 * Steps a 64-bit state by an odd constant and mixes a copy of it into each number, so a seed alone
 * fixes the sequence; between() spends one such number per call.
 */
#include "rng.hpp"

namespace testsupport {

std::uint64_t Rng::next()
{
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::int64_t Rng::between(std::int64_t low, std::int64_t high)
{
    auto span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) + 1;
    if (span == 0)  // the whole 64-bit range
        return static_cast<std::int64_t>(next());
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + next() % span);
}

}  // namespace testsupport
