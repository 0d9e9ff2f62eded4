// The texts a random dialogue is made of: letters, any bytes, names, the
// answers to number prompts in every "%i" form, line ends.
#pragma once

#include "rng.hpp"

#include <cstdint>
#include <string>

namespace testsupport {

// Texts a dialogue is made of.
std::string letters(Rng& rng, std::size_t low, std::size_t high);
// Any byte values, LF and NUL included.
std::string any_bytes(Rng& rng, std::size_t low, std::size_t high);
// A name of 0 to 100 bytes: mostly letters, sometimes any bytes at all.
std::string random_name(Rng& rng);
// An answer to a number prompt: the value in any "%i" form (sign, 0x, 0X,
// octal, decimal), huge and negative numbers, words where a number belongs,
// and white space or empty lines before it.
std::string number_text(Rng& rng, std::int64_t value);
std::string number_text(Rng& rng);
// A line end: LF mostly, CR LF sometimes.
std::string line_end(Rng& rng);

}  // namespace testsupport
