// Feeds arbitrary bytes to the two answers zorbel reads, a name and a
// position, in the order the menu asks for them, and compares each answer
// with the platform's formatted read (numbers) or a plain model (names)
// working on a second copy of the same bytes. Both streams must agree on
// what was read and on what is left, since zorbel takes the leftovers as
// commands.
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
    fuzzing::check(good, "zorbel reading", what);
}

// The word "%s" would take, cut to its first namelength bytes. Returns the
// word's full length, or -1 when the input ended before a word began.
int modelname(std::FILE* in, char* kept)
{
    int c;
    do
        c = std::getc(in);
    while (c != EOF && std::isspace(c));
    if (c == EOF)
        return -1;
    int length = 0;
    for (; c != EOF && !std::isspace(c); c = std::getc(in)) {
        if (length < namelength)
            kept[length] = static_cast<char>(c);
        ++length;
    }
    (void)std::ungetc(c, in);
    return length;
}

// glibc's "%lli" saturates at the ends of the 64-bit range, so clamping its
// result gives the nearest end of the 32-bit range for any digit string.
// Returns what the formatted read returned: 1, 0 or EOF.
int modelnumber(std::FILE* in, std::int32_t& value)
{
    long long wide = 0;
    // The library's own formatted read is the reference here.
    // NOLINTNEXTLINE(cert-err34-c)
    int got = std::fscanf(in, "%lli", &wide);
    if (got == 1) {
        if (wide > std::numeric_limits<std::int32_t>::max())
            wide = std::numeric_limits<std::int32_t>::max();
        if (wide < std::numeric_limits<std::int32_t>::min())
            wide = std::numeric_limits<std::int32_t>::min();
        value = static_cast<std::int32_t>(wide);
    }
    return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    fuzzing::Twins streams(data, size);
    std::FILE* read = streams.read;
    std::FILE* model = streams.model;

    // Every round reads a name, then a position, then one command byte,
    // as the add command and the menu do; a stream of n bytes ends after
    // at most n rounds.
    for (std::size_t round = 0; round <= size; ++round) {
        char name[namelength + 1];
        char expected[namelength + 1] = {};
        std::memset(name, 0x55, sizeof name);
        int length = modelname(model, expected);
        bool got = readname(read, name);
        check(got == (length >= 0), "the name read disagrees on the end of input");
        if (!got)
            break;
        int kept = length < namelength ? length : namelength;
        check(name[kept] == '\0', "the name is not cut at 23 bytes or ends elsewhere");
        check(std::memcmp(name, expected, static_cast<std::size_t>(kept)) == 0,
              "the name differs from the word");
        streams.sameleft("zorbel reading");

        // No number is position 0; only the end of the input is no answer.
        std::int32_t wanted = 0;
        std::int32_t position = 12345;
        bool answered = readposition(read, position);
        int expect = modelnumber(model, wanted);
        check(answered == (expect != EOF), "the position read disagrees on the end of input");
        check(!answered || position == wanted, "the position has the wrong value");
        streams.sameleft("zorbel reading");
        if (!answered)
            break;

        int command = std::getc(read);
        check(command == std::getc(model), "the command byte differs");
        if (command == EOF)
            break;
    }

    return 0;
}
