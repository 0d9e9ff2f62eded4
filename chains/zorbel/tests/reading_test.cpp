// The name word, read from a stream; the platform's own formatted read is
// the reference where it is defined.
#include "reading.hpp"

#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

}  // namespace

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
        std::FILE* file = testsupport::stream_of(k.input);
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
        std::FILE* ours_file = testsupport::stream_of(input);
        std::FILE* platform_file = testsupport::stream_of(input);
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
