#include "reading_model.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace testsupport {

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
        if (magnitude <= (limit - digit_value(c)) / base)
            magnitude = magnitude * base + digit_value(c);
        else
            magnitude = limit;
    }
    in.unget(c);
    if (!any_digit)
        return {Scan::none, 0};
    if (negative)
        return {Scan::done, magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                               : -static_cast<std::int64_t>(magnitude)};
    return {Scan::done, magnitude >= limit ? std::numeric_limits<std::int64_t>::max()
                                           : static_cast<std::int64_t>(magnitude)};
}

bool ended(const Number& answer, const Input& in)
{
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

LibraryInput::LibraryInput(const std::string& bytes) : bytes_(bytes)
{
    // A memory stream cannot be empty; /dev/null is an empty input too.
    file_ =
        bytes_.empty() ? std::fopen("/dev/null", "r") : fmemopen(bytes_.data(), bytes_.size(), "r");
    if (file_ == nullptr)
        throw std::runtime_error("cannot open the model's input");
}

LibraryInput::~LibraryInput()
{
    std::fclose(file_);
}

int LibraryInput::get()
{
    return std::getc(file_);
}

Word LibraryInput::word(std::size_t keep)
{
    // No word is longer than the whole input, and the buffer holds that
    // and the terminator; %n tells where the word began and ended, so that
    // a NUL inside it is kept.
    std::vector<char> buffer(bytes_.size() + 1);
    const std::string format = " %n%" + std::to_string(bytes_.size()) + "s%n";
    int begin = 0;
    int end = 0;
    if (std::fscanf(file_, format.c_str(), &begin, buffer.data(), &end) != 1)
        return {Scan::end, {}};
    const auto length = static_cast<std::size_t>(end - begin);
    return {Scan::done, std::string(buffer.data(), std::min(length, keep))};
}

Number LibraryInput::number()
{
    long long value = 0;
    // The library's own formatted read is the reference here.
    // NOLINTNEXTLINE(cert-err34-c)
    const int got = std::fscanf(file_, "%lli", &value);
    if (got == EOF)
        return {Scan::end, 0};
    return {got == 1 ? Scan::done : Scan::none, value};
}

}  // namespace testsupport
