/*
 * Makes random dialogue input from a seed, predicts how formatted reads take it apart, and runs a
 * check over many seeds. The texts are drawn from an Rng, so the number and order of draws decide
 * what a seed yields: adding a draw changes the cases that follow it. The scanners read an Input
 * one byte ahead and give back the byte that stopped them, so a model can mix them with get() and
 * skip_line(). run_random_cases() hands each seed to the check, and describe() reports what
 * failed.
 */
#include "random_input.hpp"

#include "process.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>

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
    // Unsigned arithmetic keeps a wide range from overflowing: for -3 to 12 the span is 16, and a
    // remainder of 5 gives 2. low must not exceed high, since the difference would wrap.
    auto span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) + 1;
    if (span == 0)  // the whole 64-bit range
        return static_cast<std::int64_t>(next());
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + next() % span);
}

std::string letters(Rng& rng, std::size_t low, std::size_t high)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string text;
    for (auto n = static_cast<std::size_t>(
             rng.between(static_cast<std::int64_t>(low), static_cast<std::int64_t>(high)));
         n > 0; --n)
        text += alphabet[rng.below(sizeof alphabet - 1)];
    return text;
}

std::string any_bytes(Rng& rng, std::size_t low, std::size_t high)
{
    std::string text;
    for (auto n = static_cast<std::size_t>(
             rng.between(static_cast<std::int64_t>(low), static_cast<std::int64_t>(high)));
         n > 0; --n)
        text += rng.byte();
    return text;
}

std::string random_name(Rng& rng)
{
    // The weights out of 20: 3 for arbitrary bytes, 2 for long names, 2 for edge lengths, 1 for
    // odd bytes and 12 for short plain names.
    switch (rng.below(20)) {
    case 0:
    case 1:
    case 2:
        return any_bytes(rng, 0, 100);
    case 3:
    case 4:
        return letters(rng, 20, 100);
    case 5:
    case 6: {
        // Around the lengths the programs keep: 23 and 31 bytes.
        static const std::size_t edges[] = {22, 23, 24, 30, 31, 32};
        std::size_t n = rng.pick(edges);
        return letters(rng, n, n);
    }
    case 7: {
        // A name with bytes above 0x7F and control bytes, but no white space.
        std::string name = letters(rng, 1, 5);
        // An array rather than a string literal, whose terminator pick() would count as one more
        // choice.
        static const char odd[] = {'\0',   '\x01', '\x1b', '\x7f', '\x80',
                                   '\xa8', '\xe1', '\xff', '\'',   '%'};
        for (auto n = rng.below(4) + 1; n > 0; --n)
            name.insert(rng.below(name.size() + 1), 1, rng.pick(odd));
        return name;
    }
    default:
        return letters(rng, 1, 12);
    }
}

std::string line_end(Rng& rng)
{
    return rng.percent(15) ? "\r\n" : "\n";
}

namespace {

std::string in_base(std::uint64_t magnitude, unsigned base, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    // The body runs before the test so that 0 gives "0". For 31 in base 16 it puts down f, then 1
    // in front of it: "1f".
    do {
        text.insert(text.begin(), digits[magnitude % base]);
        magnitude /= base;
    } while (magnitude != 0);
    return text;
}

std::string white_space(Rng& rng)
{
    static const char* const blanks[] = {" ", "  ", "\t", "\n", "\n\n", " \r\n", "\v", "\f"};
    return rng.pick(blanks);
}

}  // namespace

std::string number_text(Rng& rng, std::int64_t value)
{
    bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose magnitude
    // 2^63 does not fit the signed type.
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string text = negative ? "-" : (rng.percent(10) ? "+" : "");
    switch (rng.below(6)) {
    case 0:
        text += rng.percent(50) ? "0x" : "0X";
        if (rng.percent(20))
            text += "00";
        text += in_base(magnitude, 16, rng.percent(50));
        break;
    case 1:
        // The leading 0 makes "%i" read octal: 8 becomes 010, and 0 becomes 00.
        text += '0';
        text += in_base(magnitude, 8, false);
        break;
    default:
        text += in_base(magnitude, 10, false);
        break;
    }
    if (rng.percent(15))
        text = white_space(rng) + text;
    // A tail can change the number itself: 12 with "9" behind it reads as 129, so a model has to
    // read the text rather than rely on value.
    if (rng.percent(8)) {
        // Something typed behind the number: it stays in the input.
        static const char* const tails[] = {"abc", " x", "9", "8", "g", " 12", "s", ".5"};
        text += rng.pick(tails);
    }
    return text;
}

std::string number_text(Rng& rng)
{
    switch (rng.below(20)) {
    case 0: {
        // Values at and just past the 16-bit and 32-bit limits, and the 64-bit ends. 4294967297
        // tells clamping from truncation: clamped to 32 bits it is 2147483647, truncated it is 1.
        static const std::int64_t edges[] = {2147483647,
                                             2147483648,
                                             -2147483647 - 1,
                                             -2147483649LL,
                                             4294967295LL,
                                             4294967297LL,
                                             -4294967296LL,
                                             32767,
                                             32768,
                                             -32768,
                                             -32769,
                                             65535,
                                             65536,
                                             std::numeric_limits<std::int64_t>::max(),
                                             std::numeric_limits<std::int64_t>::min()};
        return number_text(rng, rng.pick(edges));
    }
    case 1: {
        // Beyond every integer type.
        std::string digits = rng.percent(30) ? "-" : "";
        // At least 17 hex digits f make 68 bits, and a 9 with at least 19 digits behind it is 9 *
        // 10^19 or more, above 2^64 (about 1.8 * 10^19).
        if (rng.percent(30))
            digits.append("0x").append(rng.below(30) + 17, 'f');
        else
            digits.append("9").append(rng.below(30) + 19, static_cast<char>('0' + rng.below(10)));
        return digits;
    }
    case 2:
    case 3: {
        // A word, a bare sign or prefix, or nothing where the number belongs.
        static const char* const words[] = {
            "two", "x", "-", "+", "0x", "0xg", "0Xz", "- 5", "+-1",   "--1", "abc",
            "",    " ", "e", "s", "A",  "-x",  "08",  "09",  "0b101", "1e5", "\xa8"};
        // In scan_int(), "08" is octal 0 with the 8 left behind and "0x" counts as 0, while "-"
        // and "+-1" match nothing.
        return rng.pick(words);
    }
    case 4:
        return any_bytes(rng, 0, 12);
    case 5:
    case 6:
        return number_text(rng, rng.between(-2147483648LL, 2147483647LL));
    case 7:
    case 8:
        return number_text(rng, rng.between(0, 1000));
    default:
        return number_text(rng, rng.between(-3, 12));
    }
}

void Input::skip_line()
{
    int c;
    do
        c = get();
    while (c != '\n' && c != end);
}

bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Takes the whole word from the input but stores its first `keep` bytes: "abcdef" with keep 4
// gives "abcd" and leaves nothing of the word behind. NUL is not white space, so it stays part of
// the word.
Word scan_word(Input& in, std::size_t keep)
{
    int c;
    do
        c = in.get();
    while (is_space(c));
    if (c == Input::end)
        return {Scan::end, {}};
    Word word{Scan::done, {}};
    for (; c != Input::end && !is_space(c); c = in.get())
        if (word.bytes.size() < keep)
            word.bytes += static_cast<char>(c);
    in.unget(c);
    return word;
}

namespace {

unsigned digit_value(int c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    return 99;
}

}  // namespace

// Follows "%i": white space, a sign, then a prefix that picks the base. "-0x1F" sets negative,
// switches to base 16 and gathers 1 and 15 to 31, giving -31.
Number scan_int(Input& in)
{
    int c;
    do
        c = in.get();
    while (is_space(c));
    if (c == Input::end)
        return {Scan::end, 0};
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = in.get();
    }
    unsigned base = 10;
    bool any_digit = false;
    if (c == '0') {
        any_digit = true;
        c = in.get();
        if (c == 'x' || c == 'X') {
            base = 16;
            c = in.get();
        } else {
            base = 8;
        }
    }
    // Kept at most 2^63, the largest magnitude a 64-bit value can take.
    constexpr std::uint64_t limit = std::uint64_t{1} << 63;
    std::uint64_t magnitude = 0;
    for (; digit_value(c) < base; c = in.get()) {
        any_digit = true;
        // Tests before multiplying, so the product cannot overflow. In base 10, 922337203685477580
        // followed by 8 passes and gives exactly 2^63; followed by 9 it is set to the limit. Later
        // digits are still taken from the input while the magnitude stays at the limit.
        if (magnitude <= (limit - digit_value(c)) / base)
            magnitude = magnitude * base + digit_value(c);
        else
            magnitude = limit;
    }
    in.unget(c);
    if (!any_digit)
        return {Scan::none, 0};
    // 2^63 has no positive form in the signed type, so it is mapped to the minimum here instead of
    // being cast and negated.
    if (negative)
        return {Scan::done, magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                               : -static_cast<std::int64_t>(magnitude)};
    return {Scan::done, magnitude >= limit ? std::numeric_limits<std::int64_t>::max()
                                           : static_cast<std::int64_t>(magnitude)};
}

bool ended(const Number& answer, const Input& in)
{
    // A lone sign at the end of input is Scan::none, yet nothing is left to read, so it counts as
    // the end too.
    return answer.scan == Scan::end || (answer.scan == Scan::none && in.at_end());
}

std::int32_t clamp32(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::string c_string(const std::string& bytes)
{
    return bytes.substr(0, bytes.find('\0'));
}

std::string first_difference(const std::string& expected, const std::string& actual)
{
    if (expected == actual)
        return "";
    auto at = static_cast<std::size_t>(
        std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end()).first -
        expected.begin());
    // Up to 120 bytes before the difference are shown: for a difference at 300 the window covers
    // bytes 180 to 419 of each output.
    std::size_t from = at < 120 ? 0 : at - 120;
    return "they part at byte " + std::to_string(at) + " (expected " +
           std::to_string(expected.size()) + " bytes, got " + std::to_string(actual.size()) +
           ")\n--- expected from byte " + std::to_string(from) + ":\n" +
           visible(expected.substr(from, 240)) + "\n--- got:\n" +
           visible(actual.substr(from, 240)) + "\n";
}

namespace {

// A number from the environment, or `fallback` when it is not set.
std::uint64_t from_environment(const char* name, std::uint64_t fallback, bool& given)
{
    const char* text = std::getenv(name);
    given = text != nullptr && *text != '\0';
    return given ? std::strtoull(text, nullptr, 0) : fallback;
}

}  // namespace

std::vector<Failure> run_random_cases(std::size_t runs, int shard,
                                      const std::function<std::string(std::uint64_t)>& check)
{
    bool seed_given = false, runs_given = false;
    std::uint64_t first = from_environment("CHAINWORK_RANDOM_SEED", 1, seed_given);
    std::uint64_t count = from_environment("CHAINWORK_RANDOM_RUNS", runs, runs_given);
    // A run count from the environment is taken as it is, even under memcheck; the cap of 20
    // applies when none is given.
    if (!runs_given && seed_given)
        count = 1;
    else if (!runs_given && under_memcheck())
        count = std::min<std::uint64_t>(count, 20);

    std::vector<Failure> failures;
    for (auto i = static_cast<std::uint64_t>(shard); i < count; i += random_shards) {
        std::uint64_t seed = first + i;
        std::string what;
        // An exception from one case becomes its failure text, so the remaining seeds still run.
        try {
            what = check(seed);
        } catch (const std::exception& e) {
            what = std::string("the run itself failed: ") + e.what();
        }
        if (!what.empty())
            failures.push_back({seed, what});
    }
    return failures;
}

std::string describe(const std::vector<Failure>& failures)
{
    std::string text = std::to_string(failures.size()) +
                       " case(s) failed; replay one with its seed, e.g.\n"
                       "  CHAINWORK_RANDOM_SEED=<seed> ctest --preset sanitize -R Random\n";
    for (std::size_t i = 0; i < failures.size() && i < 50; ++i)
        text += "seed " + std::to_string(failures[i].seed) +
                ": replay with CHAINWORK_RANDOM_SEED=" + std::to_string(failures[i].seed) + "\n";
    if (failures.size() > 50)
        text += "and " + std::to_string(failures.size() - 50) + " more\n";
    std::size_t shown = 0;
    for (const auto& failure : failures) {
        if (shown++ == 3)
            break;
        text += "\n=== seed " + std::to_string(failure.seed) + "\n" + failure.what;
    }
    return text;
}

}  // namespace testsupport
