// What a program's formatted reads take from its input, for the models
// that predict a dialogue: the reading rules of "%c", "%s" and "%i".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace testsupport {

// What a formatted read sees: the bytes in order, with the one byte of
// push-back the C library has.
class Input {
public:
    explicit Input(std::string bytes) : bytes_(std::move(bytes)) {}
    static constexpr int end = -1;
    int get() { return at_ < bytes_.size() ? static_cast<unsigned char>(bytes_[at_++]) : end; }
    void unget(int c)
    {
        if (c != end)
            --at_;
    }
    // Reads through the next LF or to the end of input.
    void skip_line();
    std::size_t taken() const { return at_; }
    bool at_end() const { return at_ >= bytes_.size(); }

private:
    std::string bytes_;
    std::size_t at_ = 0;
};

bool is_space(int c);

// The outcome of one conversion: end of input before anything matched
// (the read returns EOF), no match (returns 0), or a value (returns 1).
enum class Scan { end, none, done };

struct Word {
    Scan scan = Scan::none;
    std::string bytes{};  // at most the kept bytes; may hold NUL
};
// "%s" keeping at most `keep` bytes of the word; the rest of the word is
// read and dropped, the white space after it stays in the input.
Word scan_word(Input& in, std::size_t keep);

struct Number {
    Scan scan = Scan::none;
    std::int64_t value = 0;  // saturated at the 64-bit ends
};
// "%i" as the C library reads it: white space skipped, a sign, then 0x or
// 0X and hex digits, 0 and octal digits, or decimal digits. A "0x" that no
// hex digit follows reads as 0 with the x taken; a sign with no digit after
// it is no match, the sign taken. The first byte that cannot continue the
// number stays in the input.
Number scan_int(Input& in);
// True when a number prompt met the end of input: nothing came, or only a
// sign and then the end (which the library counts as no match).
bool ended(const Number& answer, const Input& in);

std::int32_t clamp32(std::int64_t value);

// The same reads taken by the C library itself: the bytes in a memory
// stream, read with the conversions the programs use. A model that reads
// its input through this shares no code with the program it checks.
class LibraryInput {
public:
    explicit LibraryInput(const std::string& bytes);
    ~LibraryInput();
    LibraryInput(const LibraryInput&) = delete;
    LibraryInput& operator=(const LibraryInput&) = delete;

    int get();  // one byte, or EOF
    // "%s", keeping at most `keep` bytes of the word (which may hold NUL).
    Word word(std::size_t keep);
    // "%lli": saturated at the 64-bit ends, as the library has it.
    Number number();

private:
    std::string bytes_;
    std::FILE* file_ = nullptr;
};

// The text before the first NUL, as a C string holds it.
std::string c_string(const std::string& bytes);

}  // namespace testsupport
