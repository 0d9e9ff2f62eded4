// The name word and the position number, read from a stream; the
// platform's own formatted read is the reference where it is defined.
#include "reading.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

// A stream holding bytes, positioned at its start.
std::FILE* stream(const std::string& bytes)
{
    std::FILE* file = std::tmpfile();
    if (file == nullptr)
        throw std::runtime_error("tmpfile failed");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    return file;
}

// What a read returned, how far it went, and the character it left next.
struct Outcome {
    int result;
    std::int32_t value;
    long consumed;
    int next;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    return os << "{result " << o.result << ", value " << o.value << ", consumed " << o.consumed
              << ", next " << o.next << "}";
}

Outcome ours(const std::string& input)
{
    std::FILE* file = stream(input);
    std::int32_t value = -77;
    int result = readnumber(file, value);
    Outcome o{result, value, std::ftell(file), std::getc(file)};
    std::fclose(file);
    return o;
}

Outcome platform(const std::string& input)
{
    std::FILE* file = stream(input);
    int value = -77;
    // The library's own formatted read is the reference here.
    // NOLINTNEXTLINE(cert-err34-c)
    int result = std::fscanf(file, "%i", &value);
    Outcome o{result, value, std::ftell(file), std::getc(file)};
    std::fclose(file);
    return o;
}

}  // namespace

TEST(ReadNumber, ReadsAndLeavesWhatTheFormattedReadDoes)
{
    const char* inputs[] = {
        "1\n",  "  42\n", "\t\n 7", "+5",  "-7x",  "12 34", "1s",   "2147483647", "-2147483648",
        "010",  "0777",   "08",     "0",   "-0",   "0x3",   "0X1F", "0xfFz",      "-0x10",
        "0x1g", "0x",     "0xg",    "-0x", "-",    "+",     "-x",   "+-1",        "--1",
        "x",    "s\n",    "\xC1",   "",    " \n ", "\n\n",
    };
    for (const char* input : inputs)
        EXPECT_EQ(ours(input), platform(input)) << '"' << input << '"';
}

TEST(ReadNumber, TakesValuesBeyondTheRangeAsItsNearestEnd)
{
    struct Case {
        const char* input;
        std::int32_t value;
        long consumed;
    };
    const Case cases[] = {
        {"2147483648", 2147483647, 10},
        {"99999999999999999999999999s", 2147483647, 26},
        {"0x80000000", 2147483647, 10},
        {"0xFFFFFFFFFFFFFFFFFFFF", 2147483647, 22},
        {"077777777777", 2147483647, 12},
        {"-2147483649", -2147483647 - 1, 11},
        {"-0x80000000", -2147483647 - 1, 11},
        {"-0x80000001", -2147483647 - 1, 11},
        {"-99999999999999999999999999", -2147483647 - 1, 27},
    };
    for (const Case& k : cases) {
        Outcome o = ours(k.input);
        EXPECT_EQ(o.result, 1) << k.input;
        EXPECT_EQ(o.value, k.value) << k.input;
        EXPECT_EQ(o.consumed, k.consumed) << k.input;
    }
    EXPECT_EQ(ours("99999999999999999999999999s").next, 's');
}

TEST(ReadName, TakesOneWordAndLeavesTheWhiteSpaceBehindIt)
{
    struct Case {
        const char* input;
        bool result;
        const char* name;
        int next;
    };
    const Case cases[] = {
        {"Anna\n", true, "Anna", '\n'},
        {"\n  Anna Bert\n", true, "Anna", ' '},
        {"\tAnna\t", true, "Anna", '\t'},
        {"Anna", true, "Anna", EOF},
        {"1\n", true, "1", '\n'},
        {"\xC1\xE9t\xE9\n", true, "\xC1\xE9t\xE9", '\n'},
        {"ABCDEFGHIJKLMNOPQRSTUVW\n", true, "ABCDEFGHIJKLMNOPQRSTUVW", '\n'},
        {"ABCDEFGHIJKLMNOPQRSTUVWX 1\n", true, "ABCDEFGHIJKLMNOPQRSTUVW", ' '},
        {"ABCDEFGHIJKLMNOPQRSTUVW1234567\n2\n", true, "ABCDEFGHIJKLMNOPQRSTUVW", '\n'},
        {"", false, "", EOF},
        {" \n\t\n", false, "", EOF},
    };
    for (const Case& k : cases) {
        std::FILE* file = stream(k.input);
        char name[namelength + 1] = "unchanged";
        bool result = readname(file, name);
        EXPECT_EQ(result, k.result) << k.input;
        if (k.result) {
            EXPECT_STREQ(name, k.name) << k.input;
        }
        EXPECT_EQ(std::getc(file), k.next) << k.input;
        std::fclose(file);
    }
}

TEST(ReadName, MatchesTheFormattedReadForWordsThatFit)
{
    const char* inputs[] = {"Anna\n", "  Bert Carl", "\n\nDora\n", "ABCDEFGHIJKLMNOPQRSTUVW x"};
    for (const char* input : inputs) {
        std::FILE* ours_file = stream(input);
        std::FILE* platform_file = stream(input);
        char name[namelength + 1];
        char reference[64];
        ASSERT_TRUE(readname(ours_file, name));
        ASSERT_EQ(std::fscanf(platform_file, "%63s", reference), 1);
        EXPECT_STREQ(name, reference) << input;
        EXPECT_EQ(std::ftell(ours_file), std::ftell(platform_file)) << input;
        std::fclose(ours_file);
        std::fclose(platform_file);
    }
}
