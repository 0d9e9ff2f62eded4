// miraxo: the 32 bits of the single-precision float 137.283, most
// significant bit first.
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

static_assert(std::numeric_limits<float>::is_iec559, "float must be IEEE 754 binary32");

namespace {

// The float shown is kept in the program's static data and set when main
// starts: what is printed is the pattern of a float variable as the
// machine stores it.
float value;

constexpr const char* program = "miraxo";

// Every message of the program: "miraxo: what: why", or "miraxo: what"
// where there is no why, on standard error.
void report(const char* what, const char* why = nullptr)
{
    if (why == nullptr)
        std::fprintf(stderr, "%s: %s\n", program, what);
    else
        std::fprintf(stderr, "%s: %s: %s\n", program, what, why);
}

// Only the flush, and the close where the file system reports at the end,
// tell whether the bits reached standard output; the status to add, 0 or 1.
int closeout()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::fclose(stdout) == 0)
        return 0;
    // A failed stream that left no errno is an EIO, never "Success".
    report("standard output", std::strerror(errno != 0 ? errno : EIO));
    return 1;
}

}  // namespace

int main()
{
    value = 137.283f;
    // The pattern is read as one 32-bit number, so the order of the float's
    // bytes in memory plays no part.
    const std::uint32_t pattern = std::bit_cast<std::uint32_t>(value);
    for (std::int16_t bit = 31; bit >= 0; --bit) {
        if ((pattern >> bit) & 1u)
            std::printf("1");
        else
            std::printf("0");
    }

    return closeout();
}
