/*
 * Builds random text to feed to programs under test. Every choice comes from the caller's Rng, and
 * nothing is kept between calls. A draw from twenty weights the kinds of name and number, so plain
 * ones are commonest. For a number, one overload picks a value and hands it to the other, which
 * picks its spelling; malformed and oversized answers skip that second step.
 */
#include "dialogue_text.hpp"

#include <cstdint>
#include <limits>

namespace testsupport {

std::string letters(Rng& rng, std::size_t low, std::size_t high)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string text;
    // The length is drawn once, then counted down. sizeof alphabet is 53 with its closing NUL, so
    // the - 1 keeps that NUL out of the text.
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
        static const char odd[] = {'\0',   '\x01', '\x1b', '\x7f', '\x80',
                                   '\xa8', '\xe1', '\xff', '\'',   '%'};
        // The size is read again for each insertion, and its + 1 allows the very end: 3 letters
        // offer positions 0 to 3.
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
    // Digits come out lowest first, so each goes in front: 26 in base 16 gives A, then 1, for
    // "1A". Testing at the end lets 0 still yield a digit.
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
    // Negated as unsigned, since negating the lowest int64_t as signed would overflow; here it
    // becomes 2^63.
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
        // The leading 0 makes "%i" read octal: 8 becomes "010".
        text += '0';
        text += in_base(magnitude, 8, false);
        break;
    default:
        text += in_base(magnitude, 10, false);
        break;
    }
    // Goes before the sign, because a blank between sign and digits would fail the conversion.
    if (rng.percent(15))
        text = white_space(rng) + text;
    // A tail can also lengthen the number: "9" behind decimal 12 makes 129, so the text need not
    // read back as value.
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
        // 4294967297 is 2^32 + 1: cut to 32 bits it would pass for a plain 1, and -4294967296 for
        // 0.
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
        // Sixteen f digits fill 64 bits, so 17 are already too many; 9 and 19 more digits make at
        // least 9 * 10^19, above the unsigned limit of about 1.8 * 10^19.
        if (rng.percent(30))
            digits.append("0x").append(rng.below(30) + 17, 'f');
        else
            digits.append("9").append(rng.below(30) + 19, static_cast<char>('0' + rng.below(10)));
        return digits;
    }
    // Some of these still start with a number for "%i": "08" reads as octal 0 and leaves the 8,
    // and "1e5" reads as 1.
    case 2:
    case 3: {
        // A word, a bare sign or prefix, or nothing where the number belongs.
        static const char* const words[] = {
            "two", "x", "-", "+", "0x", "0xg", "0Xz", "- 5", "+-1",   "--1", "abc",
            "",    " ", "e", "s", "A",  "-x",  "08",  "09",  "0b101", "1e5", "\xa8"};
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

}  // namespace testsupport
