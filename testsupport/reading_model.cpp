#include "reading_model.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace testsupport {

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

void LibraryInput::unget(int c)
{
    if (c != EOF)
        (void)std::ungetc(c, file_);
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
