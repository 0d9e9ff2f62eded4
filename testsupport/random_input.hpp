// Seeded random dialogues: a generator whose sequence is the same on every
// platform, the C library's reading rules ("%c", "%s", "%i") for the small
// models that predict what a program does with the input, and a runner that
// checks many seeds in shards and names the seeds that failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// What a formatted read sees: the bytes in order, with the one byte of
// push-back the C library has.
class Input {
public:
    explicit Input(std::string bytes) : bytes_(std::move(bytes)) {}
    static constexpr int end = -1;
    int get() { return at_ < bytes_.size() ? static_cast<unsigned char>(bytes_[at_++]) : end; }
    void unget(int c)
    {
        if (c != end)
            --at_;
    }
    // Reads through the next LF or to the end of input.
    void skip_line();
    std::size_t taken() const { return at_; }
    bool at_end() const { return at_ >= bytes_.size(); }

private:
    std::string bytes_;
    std::size_t at_ = 0;
};

bool is_space(int c);

// The outcome of one conversion: end of input before anything matched
// (the read returns EOF), no match (returns 0), or a value (returns 1).
enum class Scan { end, none, done };

struct Word {
    Scan scan = Scan::none;
    std::string bytes{};  // at most the kept bytes; may hold NUL
};
// "%s" keeping at most `keep` bytes of the word; the rest of the word is
// read and dropped, the white space after it stays in the input.
Word scan_word(Input& in, std::size_t keep);

struct Number {
    Scan scan = Scan::none;
    std::int64_t value = 0;  // saturated at the 64-bit ends
};
// "%i" as the C library reads it: white space skipped, a sign, then 0x or
// 0X and hex digits, 0 and octal digits, or decimal digits. A "0x" that no
// hex digit follows reads as 0 with the x taken; a sign with no digit after
// it is no match, the sign taken. The first byte that cannot continue the
// number stays in the input.
Number scan_int(Input& in);
// True when a number prompt met the end of input: nothing came, or only a
// sign and then the end (which the library counts as no match).
bool ended(const Number& answer, const Input& in);

std::int32_t clamp32(std::int64_t value);

// The text before the first NUL, as a C string holds it.
std::string c_string(const std::string& bytes);

// Where two outputs part, with some bytes of each around it; empty when equal.
std::string first_difference(const std::string& expected, const std::string& actual);

// Runs check(seed) for the seeds of one shard of this run and collects
// what failed. The seeds are CHAINWORK_RANDOM_SEED (default 1) onwards;
// there are CHAINWORK_RANDOM_RUNS of them, else `runs` (at most 20 under
// memcheck), else one when only a seed is given, to replay it. Shard k of
// random_shards takes every seed whose index leaves k when divided by
// random_shards: each shard is a test of its own, so ctest runs them side
// by side in separate processes (threads in one process would queue up on
// its fork). check returns "" for a passed case.
constexpr int random_shards = 8;
struct Failure {
    std::uint64_t seed;
    std::string what;
};
std::vector<Failure> run_random_cases(std::size_t runs, int shard,
                                      const std::function<std::string(std::uint64_t)>& check);
// The failures for a test message: each seed with its replay command, and
// the first few in full.
std::string describe(const std::vector<Failure>& failures);

}  // namespace testsupport
