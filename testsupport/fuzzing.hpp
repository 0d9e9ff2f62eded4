// What the fuzz targets share: a disagreement reported once, fatally, so
// that libFuzzer keeps the input; and the fuzzer's bytes as two memory
// streams that cannot see each other's reads, one for the reader under
// test and one for its model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzzing {

inline void check(bool good, const char* target, const char* what)
{
    if (good)
        return;
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

class Twins {
public:
    // size must not be 0: a memory stream cannot be empty.
    Twins(const std::uint8_t* data, std::size_t size)
        : bytes_(copyof(data, size)), copy_(copyof(data, size)), read(fmemopen(bytes_, size, "r")),
          model(fmemopen(copy_, size, "r"))
    {
        check(read != nullptr && model != nullptr, "fuzzing", "fmemopen failed");
    }
    ~Twins()
    {
        (void)std::fclose(read);
        (void)std::fclose(model);
        std::free(bytes_);
        std::free(copy_);
    }
    Twins(const Twins&) = delete;
    Twins& operator=(const Twins&) = delete;

    // The next byte must be the same in both streams; returns it, left
    // in both.
    int sameleft(const char* target) const
    {
        int c = std::getc(read);
        check(c == std::getc(model), target, "a different byte is left behind the answer");
        if (c != EOF) {
            (void)std::ungetc(c, read);
            (void)std::ungetc(c, model);
        }
        return c;
    }

private:
    static void* copyof(const std::uint8_t* data, std::size_t size)
    {
        void* bytes = std::malloc(size);
        check(bytes != nullptr, "fuzzing", "no memory for the input");
        std::memcpy(bytes, data, size);
        return bytes;
    }
    void* bytes_;
    void* copy_;

public:
    std::FILE* const read;
    std::FILE* const model;
};

}  // namespace fuzzing
