// The generator of the seeded random dialogues: the same sequence on every
// platform, so that a printed seed replays its case anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace testsupport {

// splitmix64: tiny, and the same numbers everywhere, so a printed seed
// replays the same case on any machine and standard library.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // A number from 0 to n - 1; n must not be 0.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    // A number from low to high, both included.
    std::int64_t between(std::int64_t low, std::int64_t high);
    bool percent(unsigned chance) { return below(100) < chance; }
    char byte() { return static_cast<char>(below(256)); }
    template <typename T, std::size_t N>
    const T& pick(const T (&choices)[N])
    {
        return choices[below(N)];
    }

private:
    std::uint64_t state_;
};

}  // namespace testsupport
