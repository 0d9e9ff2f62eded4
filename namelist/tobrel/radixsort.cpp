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

// Moved names are grouped by their first byte alone: a few hundred places
// to write to at once stay within reach of the cache and its page table,
// a few thousand do not.
constexpr std::size_t regions = 256;

std::size_t regionof(std::size_t bucket)
{
    return bucket >> 8;
}

// Dealing leaves the loaded names of a region in their old order; this
// puts them in the order the chain now has, so that the later walks of the
// list, the show and the save, read the fresh block from its start to its
// end. Each region in turn is copied aside, a read in sequence, and its
// names are written back one after another from the copy, whose random
// reads stay within the cache, which those of the whole block would not.
// ends says where the names of each bucket end in the sorted chain,
// regionends where the bytes of each region end in the block; copy has
// room for the largest region.
void lineup(lnode* first, const std::size_t* ends, const std::size_t* regionends, char* bytes,
            char* copy)
{
    lnode* element = first;
    std::size_t i = 0;
    std::size_t begin = 0;
    for (std::size_t region = 0; region < regions; region++) {
        std::size_t end = regionends[region];
        std::memcpy(copy, bytes + begin, end - begin);
        std::size_t offset = begin;
        // The names of a region end with those of its last bucket.
        for (; i < ends[region << 8 | 0xff]; i++, element = element->next) {
            if (!loadedname(element->name))
                continue;
            const char* name = copy + (element->name - (bytes + begin));
            std::size_t length = std::strlen(name);
            std::memcpy(bytes + offset, name, length + 1);
            element->name = bytes + offset;
            offset += length + 1;
        }
        begin = end;
    }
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

// Few names go faster by insertion than by any dealing.
constexpr std::size_t fewnames = 32;

// Stable: a name moves only past names greater than it.
void insertionsort(keyed* names, std::size_t count)
{
    for (std::size_t i = 1; i < count; i++) {
        keyed name = names[i];
        std::size_t j = i;
        for (; j > 0 && before{}(name, names[j - 1]); j--)
            names[j] = names[j - 1];
        names[j] = name;
    }
}

// A bucket deals its names, which share their first two bytes, by the
// third into the scratch and back, in their order, and then sorts each
// group of the same three bytes; a group whose third byte is zero holds
// equal names. A bucket larger than the scratch is merged instead.
constexpr std::size_t scratchsize = 65536;

void sortbucket(keyed* names, std::size_t count, keyed* scratch)
{
    if (count <= fewnames) {
        insertionsort(names, count);
        return;
    }
    if (count > scratchsize) {
        std::stable_sort(names, names + count, before{});
        return;
    }
    std::size_t starts[256 + 1] = {};
    for (std::size_t i = 0; i < count; i++)
        starts[(names[i].prefix >> 40 & 0xff) + 1]++;
    for (std::size_t group = 1; group <= 256; group++)
        starts[group] += starts[group - 1];
    for (std::size_t i = 0; i < count; i++)
        scratch[starts[names[i].prefix >> 40 & 0xff]++] = names[i];
    std::copy(scratch, scratch + count, names);
    std::size_t begin = starts[0];
    for (std::size_t group = 1; group < 256; group++) {
        std::size_t end = starts[group];
        if (end - begin <= fewnames)
            insertionsort(names + begin, end - begin);
        else
            std::stable_sort(names + begin, names + end, before{});
        begin = end;
    }
}

}  // namespace

bool radixsort(lnode* first)
{
    // Where the names of each bucket go, and the bytes of the loaded names
    // of each first byte: counted first, then moved on as the names are
    // dealt.
    auto* starts = new (std::nothrow) std::size_t[buckets + 1 + regions + 1]();
    if (starts == nullptr)
        return false;
    std::size_t* offsets = starts + buckets + 1;
    std::size_t count = 0;
    for (lnode* element = first; element != nullptr; element = element->next) {
        std::size_t bucket = bucketof(prefixof(element->name));
        starts[bucket + 1]++;
        if (loadedname(element->name))
            offsets[regionof(bucket) + 1] += std::strlen(element->name) + 1;
        count++;
    }
    // The names and, after them, the scratch of the buckets.
    auto* names = new (std::nothrow) keyed[count + std::min(count, scratchsize)];
    if (names == nullptr) {
        delete[] starts;
        return false;
    }
    for (std::size_t bucket = 1; bucket <= buckets; bucket++)
        starts[bucket] += starts[bucket - 1];
    for (std::size_t region = 1; region <= regions; region++)
        offsets[region] += offsets[region - 1];
    std::size_t largest = 0;
    for (std::size_t region = 0; region < regions; region++)
        largest = std::max(largest, offsets[region + 1] - offsets[region]);

    // The loaded names move into a fresh block, each to the region of its
    // first byte: read in their old order and written to a few hundred
    // places at once, they end up together, the names of a bucket within
    // some ten pages; once sorted, lineup puts each region in order. The
    // old blocks are freed as their names move on, so the fresh block
    // takes hardly more memory than they did. Without room for it the
    // names stay where they are.
    std::size_t loaded = offsets[regions];
    nameblock* room = loaded != 0 ? newroom(loaded) : nullptr;
    // Dealt in chain order, so each bucket holds its names in their order.
    for (lnode* element = first; element != nullptr; element = element->next) {
        char* name = element->name;
        std::uint64_t prefix = prefixof(name);
        std::size_t bucket = bucketof(prefix);
        if (room != nullptr && loadedname(name)) {
            std::size_t length = std::strlen(name);
            name = movename(name, length, room, offsets[regionof(bucket)]);
            offsets[regionof(bucket)] += length + 1;
        }
        names[starts[bucket]++] = {prefix, name};
    }
    // Dealing moved each start to the end of its bucket, which is where
    // the next bucket starts.
    std::size_t begin = 0;
    for (std::size_t bucket = 0; bucket < buckets; bucket++) {
        std::size_t end = starts[bucket];
        sortbucket(names + begin, end - begin, names + count);
        begin = end;
    }

    std::size_t i = 0;
    for (lnode* element = first; element != nullptr; element = element->next)
        element->name = names[i++].name;
    delete[] names;

    // Taken after the array is freed, the copy of a region adds nothing to
    // the memory the sort needs at its peak. Without room for it the names
    // stay grouped by region.
    char* copy = room != nullptr ? new (std::nothrow) char[largest] : nullptr;
    if (copy != nullptr)
        lineup(first, starts, offsets, roombytes(room), copy);
    delete[] copy;
    delete[] starts;
    return true;
}
