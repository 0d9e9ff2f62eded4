// What a program's formatted reads take from its input, for the models
// that predict a dialogue: the reading rules of "%c", "%s" and "%i".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace testsupport {

// The outcome of one conversion: end of input before anything matched
// (the read returns EOF), no match (returns 0), or a value (returns 1).
enum class Scan { end, none, done };

struct Word {
    Scan scan = Scan::none;
    std::string bytes{};  // at most the kept bytes; may hold NUL
};

struct Number {
    Scan scan = Scan::none;
    std::int64_t value = 0;  // saturated at the 64-bit ends
};
// The nearest value within 32 bits, as the programs keep a number.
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

    int get();          // one byte, or EOF
    void unget(int c);  // gives back the byte get returned, unless EOF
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
