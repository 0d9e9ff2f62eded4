// Feeds arbitrary bytes to the answers tobrel reads at its prompts, in the
// order of an add command, and compares each with the platform's formatted
// read (numbers) or a plain model (words) working on a second copy of the
// same bytes. Both must agree on the answer and on what is left to read.
#include "fuzzing.hpp"
#include "reading.hpp"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

void check(bool good, const char* what)
{
    fuzzing::check(good, "tobrel reading", what);
}

// The first wordmax bytes of the next word, the rest left in the stream;
// false when only white space was left.
bool modelword(std::FILE* in, char* kept, int& length)
{
    int c;
    do
        c = std::getc(in);
    while (c != EOF && std::isspace(c));
    length = 0;
    for (; c != EOF && !std::isspace(c) && length < wordmax; c = std::getc(in))
        kept[length++] = static_cast<char>(c);
    (void)std::ungetc(c, in);
    return length > 0;
}

// glibc's "%lli" saturates at the ends of the 64-bit range, so clamping its
// result gives the nearest end of the 32-bit range for any digit string.
bool modelnumber(std::FILE* in, std::int32_t& value)
{
    long long wide = 0;
    // The library's own formatted read is the reference here.
    // NOLINTNEXTLINE(cert-err34-c)
    if (std::fscanf(in, "%lli", &wide) != 1)
        return false;
    if (wide > std::numeric_limits<std::int32_t>::max())
        wide = std::numeric_limits<std::int32_t>::max();
    if (wide < std::numeric_limits<std::int32_t>::min())
        wide = std::numeric_limits<std::int32_t>::min();
    value = static_cast<std::int32_t>(wide);
    return true;
}

void skipline(std::FILE* in)
{
    int c;
    do
        c = std::getc(in);
    while (c != '\n' && c != EOF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    fuzzing::Twins streams(data, size);
    std::FILE* read = streams.read;
    std::FILE* model = streams.model;

    // Each round is an add: the command line, the name, the position,
    // each answer's line discarded behind it. The rounds end with the input.
    for (;;) {
        int command = std::getc(read);
        check(command == std::getc(model), "the command byte differs");
        if (command == EOF)
            break;
        clearline(read);
        skipline(model);
        streams.sameleft("tobrel reading");

        char word[wordmax + 1];
        char expected[wordmax + 1] = {};
        std::memset(word, 0x55, sizeof word);
        int length = 0;
        bool given = modelword(model, expected, length);
        answer got = readword(read, word);
        check((got == answer::given) == given, "the word read disagrees on the end of input");
        check(got != answer::nonumber, "the word read answered with no number");
        if (!given)
            break;
        check(word[length] == '\0', "the word is not cut at 31 bytes or ends elsewhere");
        check(std::memcmp(word, expected, static_cast<std::size_t>(length)) == 0,
              "the word differs from the input");
        streams.sameleft("tobrel reading");
        clearline(read);
        skipline(model);

        std::int32_t number = 12345;
        std::int32_t wanted = 12345;
        answer status = readnumber(read, number);
        bool isnumber = modelnumber(model, wanted);
        check((status == answer::given) == isnumber, "the number read disagrees on success");
        check(status != answer::given || number == wanted, "the number has the wrong value");
        int next = streams.sameleft("tobrel reading");
        if (status != answer::given)
            check((status == answer::ended) == (next == EOF),
                  "no number is told apart wrongly from the end of input");
        if (status == answer::ended)
            break;
        clearline(read);
        skipline(model);
    }

    return 0;
}
