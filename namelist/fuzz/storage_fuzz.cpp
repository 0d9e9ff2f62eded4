// Loads arbitrary bytes as storage.dat, saves the list and loads what was
// saved: the names and their order must come back unchanged, and the first
// load must give one name per line, each cut at its first CR or NUL.
#include "fuzzing.hpp"
#include "namechain.hpp"
#include "storage.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool good, const char* what)
{
    fuzzing::check(good, "tobrel storage", what);
}

// The names a file of these bytes holds: one per line, the last line
// counted also without its LF, each ending at its first CR or NUL.
std::vector<std::string> modelnames(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < size) {
        const void* lf = std::memchr(data + start, '\n', size - start);
        std::size_t end =
            lf != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - data)
                          : size;
        std::string line(reinterpret_cast<const char*>(data + start), end - start);
        names.push_back(line.substr(0, line.find_first_of(std::string("\r\0", 2))));
        start = end + 1;
    }
    return names;
}

std::vector<std::string> namesof(const lnode* first)
{
    std::vector<std::string> names;
    for (const lnode* element = first; element != nullptr; element = element->next)
        names.emplace_back(element->name);
    return names;
}

lnode* load(const void* bytes, std::size_t size)
{
    // A copy of its own for the stream, one byte longer, so that even an
    // empty file has a buffer.
    std::vector<char> copy(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + size);
    copy.push_back('\0');
    std::FILE* stream = fmemopen(copy.data(), size, "r");
    check(stream != nullptr, "fmemopen failed");
    int error = 0;
    lnode* first = loadfile(stream, error);
    check(error == 0, "loading failed");
    check(std::feof(stream) != 0, "loading stopped before the end of the file");
    std::fclose(stream);
    return first;
}

// Releases the chain and its names, the last first, so that the store
// takes their bytes back for the next input.
void release(lnode* first)
{
    std::vector<char*> names;
    for (; first != nullptr; first = lremove(first))
        names.push_back(first->name);
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        releasename(*name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    lnode* first = load(data, size);
    std::vector<std::string> loaded = namesof(first);
    check(loaded == modelnames(data, size), "the names loaded are not the lines of the file");

    char* saved = nullptr;
    std::size_t savedsize = 0;
    std::FILE* stream = open_memstream(&saved, &savedsize);
    check(stream != nullptr, "open_memstream failed");
    check(savefile(first, stream) == nullptr, "the save stopped before the end of the list");
    check(std::fclose(stream) == 0, "the save could not be written");

    std::string expected;
    for (const std::string& name : loaded)
        expected += name + "\n";
    check(std::string(saved, savedsize) == expected, "the save is not one name and LF per line");

    lnode* again = load(saved, savedsize);
    check(namesof(again) == loaded, "the list loaded back differs from the list saved");

    release(again);
    release(first);
    std::free(saved);
    return 0;
}
