// charstep: the numbers 0 and 7 twice, then the letters of "ABCD" met when
// walking it in 16-bit steps.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* program = "charstep";

// Every message of the program: "charstep: what: why", or "charstep: what"
// where there is no why, on standard error.
void report(const char* what, const char* why = nullptr)
{
    if (why == nullptr)
        std::fprintf(stderr, "%s: %s\n", program, what);
    else
        std::fprintf(stderr, "%s: %s: %s\n", program, what, why);
}

// Only the flush, and the close where the file system reports at the end,
// tell whether the lines reached standard output; the status to add, 0 or 1.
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
    std::printf("%i %i\n", 0, 7);
    std::printf("%i %i\n", 0, 7);

    char buffer[5];
    std::strcpy(buffer, "ABCD");
    // Each element is put together from its two bytes, the first one low,
    // so the walk prints the same letters on any host and never reads the
    // characters through a wider type.
    for (const char* position = buffer; position < buffer + 4; position += sizeof(std::int16_t)) {
        const auto low = static_cast<unsigned char>(position[0]);
        const auto high = static_cast<unsigned char>(position[1]);
        const auto element = static_cast<std::int16_t>(low | high << 8);
        std::printf("%c ", element);
    }

    return closeout();
}
