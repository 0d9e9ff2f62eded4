#include "radixsort.hpp"

#include "nameblocks.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// A name with its first eight bytes as one number: most pairs of names
// are told apart by the number alone, without reading the names.
struct keyed {
    std::uint64_t prefix;
    char* name;
};

// The first byte highest; a shorter name is filled with zero bytes,
// which come before any byte a name holds, as its end does.
std::uint64_t prefixof(const char* name)
{
    std::uint64_t prefix = 0;
    for (int i = 0; i < 8; i++) {
        auto byte = static_cast<unsigned char>(*name);
        prefix = prefix << 8 | byte;
        if (byte != 0)
            name++;
    }
    return prefix;
}

constexpr int bucketbits = 16;
constexpr std::size_t buckets = std::size_t{1} << bucketbits;

std::size_t bucketof(std::uint64_t prefix)
{
    return static_cast<std::size_t>(prefix >> (64 - bucketbits));
}

// A function object rather than a function, so that the sort can inline
// the comparison of two numbers that most pairs come down to.
struct before {
    bool operator()(const keyed& a, const keyed& b) const
    {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        // The same eight bytes: with a zero among them both names ended
        // there and are equal; otherwise the rest decides.
        return (a.prefix & 0xff) != 0 && compare(a.name + 8, b.name + 8) < 0;
    }
};

}  // namespace

bool radixsort(lnode* first)
{
    // Where the names of each bucket go, and the bytes of its loaded
    // names: counted first, then moved on as the names are dealt.
    auto* starts = new (std::nothrow) std::size_t[2 * (buckets + 1)]();
    if (starts == nullptr)
        return false;
    std::size_t* offsets = starts + buckets + 1;
    std::size_t count = 0;
    for (lnode* element = first; element != nullptr; element = element->next) {
        std::size_t bucket = bucketof(prefixof(element->name));
        starts[bucket + 1]++;
        if (loadedname(element->name))
            offsets[bucket + 1] += std::strlen(element->name) + 1;
        count++;
    }
    auto* names = new (std::nothrow) keyed[count];
    if (names == nullptr) {
        delete[] starts;
        return false;
    }
    for (std::size_t bucket = 1; bucket <= buckets; bucket++) {
        starts[bucket] += starts[bucket - 1];
        offsets[bucket] += offsets[bucket - 1];
    }

    // The loaded names move into a fresh block, each to its bucket: read
    // in their old order and written to a few thousand places at once,
    // they end up together, a bucket's names within a few kilobytes, so
    // that the walks of the sorted list read memory nearly in sequence.
    // Without room for that they stay where they are.
    std::size_t loaded = offsets[buckets];
    char* room = loaded != 0 ? newroom(loaded) : nullptr;
    // Dealt in chain order, so each bucket holds its names in their order.
    for (lnode* element = first; element != nullptr; element = element->next) {
        char* name = element->name;
        std::uint64_t prefix = prefixof(name);
        std::size_t bucket = bucketof(prefix);
        if (room != nullptr && loadedname(name)) {
            std::size_t length = std::strlen(name);
            name = movename(name, length, room + offsets[bucket]);
            offsets[bucket] += length + 1;
        }
        names[starts[bucket]++] = {prefix, name};
    }
    // Dealing moved each start to the end of its bucket, which is where
    // the next bucket starts.
    std::size_t begin = 0;
    for (std::size_t bucket = 0; bucket < buckets; bucket++) {
        std::size_t end = starts[bucket];
        // A stable sort keeps names that compare equal in their order.
        if (end - begin > 1)
            std::stable_sort(names + begin, names + end, before{});
        begin = end;
    }

    std::size_t i = 0;
    for (lnode* element = first; element != nullptr; element = element->next)
        element->name = names[i++].name;
    delete[] names;
    delete[] starts;
    return true;
}
