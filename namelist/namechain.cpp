#include "namechain.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Bytes a chunk at a time ----------------------------------------------

namespace {

// The smallest page there is: a chunk that does not cross into the next
// page of its first byte cannot fault.
constexpr std::uintptr_t pagesize = 4096;

#ifdef __SSE2__
constexpr std::size_t chunk = 16;
using chunkbytes = __m128i;

// The chunk at from; its bytes past a name's NUL may lie past the name's
// allocation, which the address sanitizer would report though they are
// never used.
__attribute__((no_sanitize_address)) chunkbytes load(const char* from)
{
    return _mm_loadu_si128(reinterpret_cast<const chunkbytes*>(from));
}

void store(char* out, chunkbytes bytes)
{
    _mm_storeu_si128(reinterpret_cast<chunkbytes*>(out), bytes);
}

// A bit for each byte of the chunk equal to one of the three, the first
// byte lowest.
unsigned matches(chunkbytes bytes, char a, char b, char c)
{
    __m128i equal = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(a)),
                                 _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(b)),
                                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
    return static_cast<unsigned>(_mm_movemask_epi8(equal));
}

// Where the first byte of the chunk equal to one of the three is, or the
// chunk's size.
std::size_t find(chunkbytes bytes, char a, char b, char c)
{
    unsigned found = matches(bytes, a, b, c);
    return found != 0 ? static_cast<std::size_t>(std::countr_zero(found)) : chunk;
}

// The same over two chunks, the first before the second, in one test.
std::size_t find(chunkbytes first, chunkbytes second, char a, char b, char c)
{
    unsigned found = matches(first, a, b, c) | matches(second, a, b, c) << chunk;
    return found != 0 ? static_cast<std::size_t>(std::countr_zero(found)) : 2 * chunk;
}

#else
constexpr std::size_t chunk = 8;
using chunkbytes = std::uint64_t;

__attribute__((no_sanitize_address)) chunkbytes load(const char* from)
{
    chunkbytes bytes = 0;
    std::memcpy(&bytes, from, chunk);
    return bytes;
}

void store(char* out, chunkbytes bytes)
{
    std::memcpy(out, &bytes, chunk);
}

// 0x80 in each byte of the word that is zero and nothing else: no carry
// crosses from byte to byte.
chunkbytes zerobytes(chunkbytes bytes)
{
    constexpr chunkbytes lows = 0x7f7f7f7f7f7f7f7f;
    return ~(((bytes & lows) + lows) | bytes | lows);
}

std::size_t find(chunkbytes bytes, char a, char b, char c)
{
    constexpr chunkbytes ones = 0x0101010101010101;
    chunkbytes found = zerobytes(bytes ^ ones * static_cast<unsigned char>(a)) |
                       zerobytes(bytes ^ ones * static_cast<unsigned char>(b)) |
                       zerobytes(bytes ^ ones * static_cast<unsigned char>(c));
    if (found == 0)
        return chunk;
    int bits = std::endian::native == std::endian::little ? std::countr_zero(found)
                                                          : std::countl_zero(found);
    return static_cast<std::size_t>(bits) / 8;
}

std::size_t find(chunkbytes first, chunkbytes second, char a, char b, char c)
{
    std::size_t found = find(first, a, b, c);
    return found != chunk ? found : chunk + find(second, a, b, c);
}

#endif

// Whether the bytes from the given one on reach into the next page.
bool nearpageend(const char* from, std::size_t bytes)
{
    return pagesize - reinterpret_cast<std::uintptr_t>(from) % pagesize < bytes;
}

// The eight bytes at from as a word; as for a chunk, those past a name's
// NUL may lie past its allocation.
__attribute__((no_sanitize_address)) std::uint64_t loadword(const char* from)
{
    std::uint64_t word = 0;
    std::memcpy(&word, from, sizeof word);
    return word;
}

// The bytes a short name may take: most names end within two chunks.
constexpr std::size_t shortname = 2 * chunk;

// The name copied to out whole, where it is short and its two chunks lie
// in its page: past its last byte, or null. Both chunks are copied and
// where the name ends among them is one test, nearly always passed alike;
// a test a chunk would go either way.
char* copyshort(char* out, const char* name)
{
    if (nearpageend(name, shortname))
        return nullptr;
    chunkbytes first = load(name);
    chunkbytes second = load(name + chunk);
    store(out, first);
    store(out + chunk, second);
    std::size_t length = find(first, second, '\0', '\0', '\0');
    return length < shortname ? out + length : nullptr;
}

}  // namespace

// The chain ------------------------------------------------------------

namespace {

// The element records, carved from blocks of a mebibyte: a million names
// cost a few dozen allocations, and untouched pages of the last block
// cost nothing.
constexpr std::size_t blockelements = (std::size_t{1} << 20) / sizeof(lnode);

// The part of the newest block not handed out yet, and the released
// elements, linked through their next.
lnode* unused = nullptr;
std::size_t unusedcount = 0;
lnode* released = nullptr;

lnode* newelement()
{
    if (released != nullptr) {
        lnode* element = released;
        released = element->next;
        return new (element) lnode{};
    }
    if (unusedcount == 0) {
        // Raw memory: each element is made where it is handed out, so a
        // block is touched only as far as it is used.
        void* block = std::malloc(blockelements * sizeof(lnode));
        if (block == nullptr)
            return nullptr;
        unused = static_cast<lnode*>(block);
        unusedcount = blockelements;
    }
    unusedcount--;
    return new (unused++) lnode{};
}

}  // namespace

lnode* ladd(lnode* element, char* name)
{
    lnode* added = newelement();
    if (added == nullptr)
        return nullptr;
    added->name = name;
    if (element != nullptr) {
        added->next = element->next;
        element->next = added;
    }
    return added;
}

lnode* lremove(lnode* element)
{
    if (element == nullptr)
        return nullptr;
    lnode* successor = element->next;
    element->next = released;
    element->name = nullptr;
    released = element;
    return successor;
}

lnode* lswap(lnode* element)
{
    if (element == nullptr || element->next == nullptr) {
        std::printf("Tried to spaw but it wouldn't work due to the list's end being so close!\n");
        return element;
    }
    lnode* successor = element->next;
    element->next = successor->next;
    successor->next = element;
    return successor;
}

lnode* lget(lnode* element, std::uint32_t position)
{
    outbuffer out(stdout);
    // The position is shown as the signed number the user typed.
    out.put(" --- Getting element ");
    out.putnumber(static_cast<int>(position));
    out.put(" ---\n");
    while (element != nullptr && position > 1 && element->next != nullptr) {
        position--;
        out.putnumber(static_cast<int>(position));
        out.put(") ");
        out.putname(element->name);
        out.put('\n');
        element = element->next;
    }
    return element;
}

lnode* linsert(lnode* element, lnode* second)
{
    if (second == nullptr)
        return element;
    if (element == nullptr)
        return second;
    lnode* successor = element->next;
    element->next = second;
    lnode* last = second;
    while (last->next != nullptr) {
        last = last->next;
        std::printf("!\n");
    }
    last->next = successor;
    return element;
}

namespace {

// A walk from element to element that has the name some elements ahead
// fetched into the cache: after a sort the names lie anywhere in the
// store, and waiting for each in turn would take most of the walk.
template <class node>
struct chainwalk {
    explicit chainwalk(node* first) : element(first), ahead(first)
    {
        for (int i = 0; i < distance && ahead != nullptr; i++)
            ahead = ahead->next;
    }
    void step()
    {
        element = element->next;
        if (ahead != nullptr) {
            __builtin_prefetch(ahead->name);
            ahead = ahead->next;
        }
    }

    node* element;
    node* ahead;
    // Enough names on their way to cover the wait for memory.
    static constexpr int distance = 16;
};

}  // namespace

// The name store ---------------------------------------------------------

// A block of name bytes: the record, then size bytes, used of them taken.
// The bytes begin as aligned as malloc's memory, since the sort's work,
// records of 16 bytes, lies there before the names: a record across two
// cache lines costs two fetches.
struct alignas(16) nameblock {
    nameblock* older;
    std::size_t size;
    std::size_t used;

    char* bytes() { return reinterpret_cast<char*>(this + 1); }
};

namespace {

// A mebibyte a block and a read: few enough calls that their cost
// vanishes, small enough that what was read is still in the cache when it
// is looked at. A longer line gets a block of its own.
constexpr std::size_t blocksize = std::size_t{1} << 20;

nameblock* newest = nullptr;

// Bytes past a block's end that are never handed out: a name is read
// two chunks at a time, and the bytes read past its NUL stay inside the
// block's allocation even for its last name.
constexpr std::size_t blockslack = shortname;

// Memory for a block of size bytes, its record not made yet.
void* blockmemory(std::size_t size)
{
    return std::malloc(sizeof(nameblock) + size + blockslack);
}

nameblock* newblock(std::size_t size)
{
    void* memory = blockmemory(size);
    if (memory == nullptr)
        return nullptr;
    newest = new (memory) nameblock{newest, size, 0};
    return newest;
}

void freeblock(nameblock* block)
{
    nameblock** link = &newest;
    while (*link != block)
        link = &(*link)->older;
    *link = block->older;
    std::free(block);
}

// Room for size bytes at the end of the newest block, or in a new one.
char* room(std::size_t size)
{
    nameblock* block = newest;
    if (block == nullptr || block->size - block->used < size) {
        block = newblock(std::max(size, blocksize));
        if (block == nullptr)
            return nullptr;
    }
    char* bytes = block->bytes() + block->used;
    block->used += size;
    return bytes;
}

}  // namespace

char* storename(const char* text)
{
    std::size_t size = std::strlen(text) + 1;
    char* name = room(size);
    if (name == nullptr)
        return nullptr;
    std::memcpy(name, text, size);
    return name;
}

void releasename(char* name)
{
    nameblock* block = newest;
    if (block == nullptr)
        return;
    std::size_t size = std::strlen(name) + 1;
    if (name + size == block->bytes() + block->used)
        block->used -= size;
}

namespace {

// The bytes the store holds, names given up included.
std::size_t storedbytes()
{
    std::size_t bytes = 0;
    for (const nameblock* block = newest; block != nullptr; block = block->older)
        bytes += block->used;
    return bytes;
}

// A copy of the text at the end of the block; null when it has no room.
// A short name goes in one piece, as the display copies it.
char* append(nameblock* block, const char* text)
{
    char* name = block->bytes() + block->used;
    char* end = block->size - block->used >= shortname ? copyshort(name, text) : nullptr;
    if (end == nullptr) {
        std::size_t length = std::strlen(text);
        if (block->size - block->used <= length)
            return nullptr;
        std::memcpy(name, text, length + 1);
        end = name + length;
    }
    block->used += static_cast<std::size_t>(end + 1 - name);
    return name;
}

// Lays the chain's names out, in its order, in memory from blockmemory
// for size bytes, and in new blocks for those that do not fit there; the
// blocks before are given up, with every name not in the chain. Should
// memory run out, the names not laid out yet stay where they were, and so
// do the blocks.
void layout(lnode* first, void* memory, std::size_t size)
{
    nameblock* old = newest;
    nameblock* work = new (memory) nameblock{nullptr, size, 0};
    newest = work;
    for (chainwalk walk(first); walk.element != nullptr; walk.step()) {
        const char* text = walk.element->name;
        char* name = append(newest, text);
        if (name == nullptr)
            name = storename(text);
        if (name == nullptr) {
            work->older = old;
            return;
        }
        walk.element->name = name;
    }
    while (old != nullptr) {
        nameblock* older = old->older;
        std::free(old);
        old = older;
    }
    // What the memory held before the names is of no use: its pages go
    // back, and come back as zeros when the store hands them out.
    char* from = work->bytes() + work->used;
    char* to = work->bytes() + work->size;
    from += (pagesize - reinterpret_cast<std::uintptr_t>(from) % pagesize) % pagesize;
    to -= reinterpret_cast<std::uintptr_t>(to) % pagesize;
    if (from < to)
        (void)madvise(from, static_cast<std::size_t>(to - from), MADV_DONTNEED);
}

}  // namespace

// The sort -------------------------------------------------------------

namespace {

// A name with eight of its bytes as one number: most pairs of names are
// told apart by their numbers alone, without reading the names.
struct keyed {
    std::uint64_t key;
    char* name;
};

// The eight bytes from the given one on, the first highest; past the
// name's end zero bytes, which come before any byte a name holds, as its
// end does. Read as one word where the eight lie in the name's page: a
// loop of eight bytes for every name of every pass costs more than the
// passes' own work.
std::uint64_t keyat(const char* name, std::size_t depth)
{
    const char* bytes = name + depth;
    if (std::endian::native == std::endian::little && !nearpageend(bytes, chunk)) {
        // Only the bytes before the name's end count, found as the
        // display finds it: what lies past the NUL may never have been
        // written, and nothing may depend on it.
        std::size_t length = find(load(bytes), '\0', '\0', '\0');
        std::uint64_t word = loadword(bytes);
        if (length < 8)
            word &= (std::uint64_t{1} << (8 * length)) - 1;
        return __builtin_bswap64(word);
    }
    std::uint64_t key = 0;
    for (int i = 0; i < 8; i++) {
        auto value = static_cast<unsigned char>(*bytes);
        key = key << 8 | value;
        if (value != 0)
            bytes++;
    }
    return key;
}

// The last byte of a key is zero only when the name ended within it.
bool ended(std::uint64_t key)
{
    return (key & 0xff) == 0;
}

// a before b, both keyed at the depth.
bool before(const keyed& a, const keyed& b, std::size_t depth)
{
    if (a.key != b.key)
        return a.key < b.key;
    return !ended(a.key) && compare(a.name + depth + 8, b.name + depth + 8) < 0;
}

// Few names go faster by insertion than by any scattering.
constexpr std::size_t fewnames = 32;

// Stable: a name moves only past names greater than it.
void insertionsort(keyed* names, std::size_t count, std::size_t depth)
{
    for (std::size_t i = 1; i < count; i++) {
        keyed name = names[i];
        std::size_t j = i;
        for (; j > 0 && before(name, names[j - 1], depth); j--)
            names[j] = names[j - 1];
        names[j] = name;
    }
}

std::size_t byteat(std::uint64_t key, int shift)
{
    return static_cast<std::size_t>(key >> shift & 0xff);
}

// Scatters the names by their key's byte at the shift into the scratch and
// back, in their order; starts says where each byte's group begins.
void scatter(keyed* names, std::size_t count, int shift, keyed* scratch, std::size_t* starts)
{
    std::size_t sizes[256] = {};
    for (std::size_t i = 0; i < count; i++)
        sizes[byteat(names[i].key, shift)]++;
    starts[0] = 0;
    for (std::size_t value = 0; value < 256; value++)
        starts[value + 1] = starts[value] + sizes[value];
    std::size_t next[256];
    std::copy(starts, starts + 256, next);
    for (std::size_t i = 0; i < count; i++)
        scratch[next[byteat(names[i].key, shift)]++] = names[i];
    std::copy(scratch, scratch + count, names);
}

// Whether all the names are the same from the depth on.
bool equal(const keyed* names, std::size_t count, std::size_t depth)
{
    const char* model = names[0].name + depth;
    for (std::size_t i = 1; i < count; i++)
        if (std::strcmp(names[i].name + depth, model) != 0)
            return false;
    return true;
}

// Sorts names keyed at the depth whose keys agree in the bytes above
// the ones still to look at. Where all keys agree, the next eight bytes
// are taken; where they differ, the names are scattered by the first byte
// that tells them apart, the smaller groups sorted in turn and the
// largest in this loop, so that the stack holds few groups at a time.
void sortgroup(keyed* names, std::size_t count, std::size_t depth, keyed* scratch)
{
    while (count > fewnames) {
        std::uint64_t differ = 0;
        for (std::size_t i = 1; i < count; i++)
            differ |= names[i].key ^ names[0].key;
        if (differ == 0) {
            // Names that end within the same eight bytes are equal; where
            // they go on, a group of one name many times is told at once.
            if (ended(names[0].key) || equal(names, count, depth + 8))
                return;
            depth += 8;
            for (std::size_t i = 0; i < count; i++)
                names[i].key = keyat(names[i].name, depth);
            continue;
        }
        int shift = 56 - std::countl_zero(differ) / 8 * 8;
        // Where the names of each byte value begin, and, last, the end.
        std::size_t starts[256 + 1];
        scatter(names, count, shift, scratch, starts);
        // The group of the zero byte holds names that ended there, equal.
        std::size_t largest = 1;
        for (std::size_t value = 2; value < 256; value++)
            if (starts[value + 1] - starts[value] > starts[largest + 1] - starts[largest])
                largest = value;
        // Most of the 256 groups of a small group hold one name or none,
        // which are in order as they are.
        for (std::size_t value = 1; value < 256; value++)
            if (std::size_t size = starts[value + 1] - starts[value]; value != largest && size > 1)
                sortgroup(names + starts[value], size, depth, scratch);
        count = starts[largest + 1] - starts[largest];
        names += starts[largest];
    }
    insertionsort(names, count, depth);
}

// How many bytes every name of the chain begins with alike.
std::size_t sharedprefix(const lnode* first)
{
    const char* model = first->name;
    std::size_t shared = std::strlen(model);
    for (const lnode* element = first->next; element != nullptr && shared != 0;
         element = element->next) {
        const char* name = element->name;
        if (std::strncmp(name, model, shared) == 0)
            continue;
        std::size_t same = 0;
        while (name[same] == model[same])
            same++;
        shared = same;
    }
    return shared;
}

std::size_t length(const lnode* first)
{
    std::size_t count = 0;
    for (; first != nullptr; first = first->next)
        count++;
    return count;
}

constexpr std::size_t buckets = std::size_t{1} << 16;

std::size_t bucketof(std::uint64_t key)
{
    return static_cast<std::size_t>(key >> 48);
}

// Byte order without comparing name with name: past the bytes all names
// share, the names are scattered straight from the chain into buckets by
// their next two bytes, and each bucket is sorted by sortgroup. False,
// with the chain as it was, when there is no memory for the work.
// names has room for twice the names: every name may fall into one
// group, which is scattered through a scratch as large, and only as much
// of it is touched as the largest group scattered needs.
bool radixsort(lnode* first, std::size_t count, keyed* names)
{
    std::size_t depth = sharedprefix(first);
    std::unique_ptr<std::size_t[]> starts(new (std::nothrow) std::size_t[buckets + 1]());
    if (starts == nullptr)
        return false;
    for (lnode* element = first; element != nullptr; element = element->next)
        starts[bucketof(keyat(element->name, depth)) + 1]++;
    for (std::size_t bucket = 1; bucket <= buckets; bucket++)
        starts[bucket] += starts[bucket - 1];
    // Scattered in chain order, so each bucket holds its names in their
    // order.
    for (lnode* element = first; element != nullptr; element = element->next) {
        std::uint64_t key = keyat(element->name, depth);
        names[starts[bucketof(key)]++] = {key, element->name};
    }
    // Scattering moved each start to the end of its bucket, which is where
    // the next bucket starts.
    std::size_t begin = 0;
    for (std::size_t bucket = 0; bucket < buckets; bucket++) {
        sortgroup(&names[begin], starts[bucket] - begin, depth, &names[count]);
        begin = starts[bucket];
    }
    std::size_t i = 0;
    for (lnode* element = first; element != nullptr; element = element->next)
        element->name = names[i++].name;
    return true;
}

// Any other order: a stable sort of the names' pointers; false when there
// is no room for them.
bool pointersort(lnode* first, std::size_t count, int (*order)(const char*, const char*))
{
    std::unique_ptr<char*[]> names(new (std::nothrow) char*[count]);
    if (names == nullptr)
        return false;
    std::size_t i = 0;
    for (lnode* element = first; element != nullptr; element = element->next)
        names[i++] = element->name;
    std::stable_sort(&names[0], &names[count],
                     [order](const char* a, const char* b) { return order(a, b) < 0; });
    i = 0;
    for (lnode* element = first; element != nullptr; element = element->next)
        element->name = names[i++];
    return true;
}

}  // namespace

lnode* lsort(lnode* first, int (*order)(const char*, const char*))
{
    if (first == nullptr || first->next == nullptr)
        return first;
    // Only names move, so the first element stays first.
    std::size_t count = length(first);
    if (order != compare)
        return pointersort(first, count, order) ? first : nullptr;
    std::unique_ptr<keyed[]> names(new (std::nothrow) keyed[2 * count]);
    if (names == nullptr || !radixsort(first, count, names.get()))
        return nullptr;
    return first;
}

namespace {

// The names may take this much more memory to be laid out than the sort's
// keyed names took, 16 bytes a name: then a sort takes no more than its
// names' bytes, 32 bytes a name and 16 MiB, the program's own included.
constexpr std::size_t layoutmargin = std::size_t{12} << 20;

struct freeing {
    void operator()(void* memory) const { std::free(memory); }
};

}  // namespace

lnode* lsortlayout(lnode* first)
{
    if (first == nullptr || first->next == nullptr)
        return first;
    std::size_t count = length(first);
    // The sort's work in memory that can become a block of names.
    std::size_t worksize = 2 * count * sizeof(keyed);
    std::unique_ptr<void, freeing> work(blockmemory(worksize));
    if (work == nullptr)
        return nullptr;
    auto* names = reinterpret_cast<keyed*>(static_cast<char*>(work.get()) + sizeof(nameblock));
    if (!radixsort(first, count, names))
        return nullptr;
    // Laid out in the work, the names take pages the keyed names took
    // before, and fresh ones only where they take more.
    std::size_t stored = storedbytes();
    if (stored <= count * sizeof(keyed) + layoutmargin)
        layout(first, work.release(), worksize);
    return first;
}

// Byte-wise like strcmp, but the result is always the difference of the
// first differing bytes, whatever the library's strcmp returns.
int compare(const char* a, const char* b)
{
    // The library finds equal names fastest; only its sign is sure.
    if (std::strcmp(a, b) == 0)
        return 0;
    const auto* left = reinterpret_cast<const unsigned char*>(a);
    const auto* right = reinterpret_cast<const unsigned char*>(b);
    while (*left != 0 && *left == *right) {
        left++;
        right++;
    }
    return *left - *right;
}

// The display ----------------------------------------------------------

int showlist(lnode* first)
{
    outbuffer out(stdout);
    out.put(" --- Content of list ---\n");
    linenumber count;
    // A line with a short name goes into the buffer in one piece, its
    // place taken once and left once.
    constexpr char opening[] = {')', ' ', '\''};
    constexpr char closing[] = {'\'', '\n'};
    constexpr std::size_t shortline =
        linenumber::size + sizeof opening + shortname + sizeof closing;
    for (chainwalk walk(first); walk.element != nullptr; walk.step()) {
        const char* name = walk.element->name;
        char* at = out.claim(shortline);
        at = count.write(at);
        std::memcpy(at, opening, sizeof opening);
        at += sizeof opening;
        if (char* end = copyshort(at, name)) {
            std::memcpy(end, closing, sizeof closing);
            out.took(end + sizeof closing);
        } else {
            out.putrest(at, name);
            out.put("'\n");
        }
        count.up();
    }
    out.put(" --- End ---\n");
    return 0;
}

void outbuffer::putlines(const lnode* first)
{
    for (chainwalk walk(first); walk.element != nullptr; walk.step())
        putline(walk.element->name);
}

void outbuffer::putline(const char* name)
{
    char* at = claim(shortname + 1);
    if (char* end = copyshort(at, name)) {
        *end = '\n';
        took(end + 1);
        return;
    }
    putrest(at, name);
    put('\n');
}

void outbuffer::putrest(char* at, const char* name)
{
    // copyshort copies nothing of a name near the end of its page, and
    // both chunks of any other.
    std::size_t copied = nearpageend(name, shortname) ? 0 : shortname;
    took(at + copied);
    putname(name + copied);
}

void outbuffer::putname(const char* name)
{
    for (;;) {
        room(chunk);
        // Near the end of a page, byte by byte up to the next page: the
        // name may end before it, and the page after it may not be there.
        if (nearpageend(name, chunk)) {
            for (; reinterpret_cast<std::uintptr_t>(name) % chunk != 0; name++) {
                if (*name == '\0')
                    return;
                bytes_[used_++] = *name;
            }
            continue;
        }
        chunkbytes bytes = load(name);
        store(bytes_ + used_, bytes);
        std::size_t length = find(bytes, '\0', '\0', '\0');
        used_ += length;
        if (length < chunk)
            return;
        name += chunk;
    }
}

void outbuffer::drain()
{
    if (used_ == 0)
        return;
    // Through the stream, so that a failure shows in its error flag as for
    // any write.
    if (stream_ != nullptr)
        (void)std::fwrite(bytes_, 1, used_, stream_);
    else if (error_ == 0)
        writeall(bytes_, used_);
    used_ = 0;
}

void outbuffer::writeall(const char* bytes, std::size_t length)
{
    while (length != 0) {
        ssize_t written = write(fd_, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            error_ = errno;
            return;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
}

int writelines(const lnode* first, int fd)
{
    outbuffer out(fd);
    out.putlines(first);
    return out.finish();
}

void outbuffer::putlong(const char* bytes, std::size_t length)
{
    while (length != 0) {
        if (used_ == sizeof bytes_)
            drain();
        std::size_t part = std::min(length, sizeof bytes_ - used_);
        std::memcpy(bytes_ + used_, bytes, part);
        used_ += part;
        bytes += part;
        length -= part;
    }
}

// The digest -----------------------------------------------------------

namespace {

constexpr std::uint64_t spread = 0x9e3779b97f4a7c15;
constexpr std::uint64_t fold = 0xc2b2ae3d27d4eb4f;

std::uint64_t mixin(std::uint64_t lane, std::uint64_t word)
{
    return std::rotl(lane + word * fold, 31) * spread;
}

}  // namespace

void linedigest::addstripe(const char* bytes)
{
    for (std::size_t lane = 0; lane < 4; lane++)
        lanes_[lane] = mixin(lanes_[lane], loadword(bytes + 8 * lane));
}

void linedigest::add(const char* bytes, std::size_t length)
{
    std::size_t pending = total_ % stripe;
    total_ += length;
    if (pending != 0) {
        std::size_t part = std::min(length, stripe - pending);
        std::memcpy(pending_ + pending, bytes, part);
        if (pending + part < stripe)
            return;
        addstripe(pending_);
        bytes += part;
        length -= part;
    }
    for (; length >= stripe; bytes += stripe, length -= stripe)
        addstripe(bytes);
    std::memcpy(pending_, bytes, length);
}

std::uint64_t linedigest::value() const
{
    linedigest last = *this;
    // The bytes of the last stripe, then zeros, which the length tells
    // from bytes that are zero.
    if (std::size_t pending = total_ % stripe; pending != 0) {
        std::memset(last.pending_ + pending, 0, stripe - pending);
        last.addstripe(last.pending_);
    }
    std::uint64_t digest = total_ * spread;
    for (std::uint64_t lane : last.lanes_)
        digest = std::rotl(mixin(digest, lane), 27) * fold;
    digest ^= digest >> 33;
    digest *= spread;
    return digest ^ digest >> 29;
}

// The line reader -------------------------------------------------------

namespace {

// Where the reading of a stream's lines into the store stands. A line
// becomes a name where it was read, its LF replaced by the NUL.
struct namereader {
    std::FILE* stream{};
    nameblock* block{};
    // The next line starts at start; the block holds filled bytes of the
    // stream. Bytes up to scanned hold no LF, and no CR or NUL unless the
    // line is cut: its name ended at one of them, and only its LF is
    // still looked for.
    std::size_t start{};
    std::size_t scanned{};
    std::size_t filled{};
    bool cut{};
    bool ended{};
    linedigest digest;
};

// A block being read into is full to every other name until its reading
// ends; then it keeps what the reader took, and the rest is free.
void endblock(namereader& reader)
{
    reader.block->used = reader.start;
    if (reader.start == 0)
        freeblock(reader.block);
    reader.block = nullptr;
}

// Moves the unfinished line at the end of a full block to a fresh one,
// twice its length at least, so that a long line is read whole.
bool moveline(namereader& reader)
{
    nameblock* old = reader.block;
    std::size_t partial = reader.filled - reader.start;
    std::size_t size = blocksize;
    while (size - 1 < 2 * partial)
        size *= 2;
    nameblock* block = newblock(size);
    if (block == nullptr)
        return false;
    block->used = size;
    if (old != nullptr) {
        std::memcpy(block->bytes(), old->bytes() + reader.start, partial);
        endblock(reader);
    }
    reader.block = block;
    reader.scanned -= reader.start;
    reader.filled = partial;
    reader.start = 0;
    return true;
}

// Starts the reading where the newest block is free, so that names
// given back make room for the next stream, or in a fresh block.
bool startreading(namereader& reader)
{
    nameblock* block = newest;
    // Room for one line and its NUL at least.
    if (block == nullptr || block->size - block->used < 2)
        return moveline(reader);
    reader.block = block;
    reader.start = block->used;
    reader.scanned = block->used;
    reader.filled = block->used;
    block->used = block->size;
    return true;
}

// The first LF, CR or NUL from the given byte on, or the end: the line's
// one pass, reading nothing past the end. Two chunks a test, as most
// lines end within them.
std::size_t lineend(const char* bytes, std::size_t from, std::size_t to)
{
    for (; from + 2 * chunk <= to; from += 2 * chunk) {
        std::size_t found = find(load(bytes + from), load(bytes + from + chunk), '\n', '\r', '\0');
        if (found != 2 * chunk)
            return from + found;
    }
    for (; from + chunk <= to; from += chunk) {
        std::size_t found = find(load(bytes + from), '\n', '\r', '\0');
        if (found != chunk)
            return from + found;
    }
    for (; from < to; from++)
        if (bytes[from] == '\n' || bytes[from] == '\r' || bytes[from] == '\0')
            return from;
    return to;
}

// The whole lines of what was read, as names in elements after last;
// the new last, or null when no element could be had. The reader's
// place is kept in locals, as a million lines pass through here.
lnode* takelines(namereader& reader, lnode* last)
{
    char* bytes = reader.block->bytes();
    std::size_t start = reader.start;
    std::size_t scanned = reader.scanned;
    const std::size_t filled = reader.filled;
    bool cut = reader.cut;
    for (;;) {
        std::size_t end;
        if (!cut) {
            end = lineend(bytes, scanned, filled);
            if (end == filled) {
                scanned = filled;
                break;
            }
            // The name ends at its first CR, LF or NUL; past a CR or a
            // NUL only the line's LF is looked for.
            char stop = bytes[end];
            bytes[end] = '\0';
            if (stop != '\n') {
                cut = true;
                scanned = end + 1;
                continue;
            }
        } else {
            const void* lf = std::memchr(bytes + scanned, '\n', filled - scanned);
            if (lf == nullptr) {
                scanned = filled;
                break;
            }
            end = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes);
            cut = false;
        }
        lnode* added = ladd(last, bytes + start);
        if (added == nullptr) {
            last = nullptr;
            break;
        }
        last = added;
        start = end + 1;
        scanned = start;
    }
    reader.start = start;
    reader.scanned = scanned;
    reader.cut = cut;
    return last;
}

// Reads on into the reader's block; the errno of a failed read, or 0.
int readmore(namereader& reader)
{
    std::size_t wanted = std::min(reader.block->size - 1 - reader.filled, blocksize);
    errno = 0;
    char* into = reader.block->bytes() + reader.filled;
    std::size_t got = std::fread(into, 1, wanted, reader.stream);
    // Taken while the bytes are fresh in the cache, before a NUL ends a
    // line over its LF.
    reader.digest.add(into, got);
    reader.filled += got;
    if (got == wanted)
        return 0;
    // Short of the end, the list would be saved back without its tail: a
    // failed read is an error.
    if (!std::feof(reader.stream))
        return errno != 0 ? errno : EIO;
    reader.ended = true;
    return 0;
}

// A last line without LF, its NUL in the byte a block keeps free for it.
lnode* takelastline(namereader& reader, lnode* last)
{
    if (reader.start == reader.filled)
        return last;
    char* bytes = reader.block->bytes();
    if (!reader.cut)
        bytes[reader.filled] = '\0';
    lnode* added = ladd(last, bytes + reader.start);
    if (added != nullptr)
        reader.start = reader.filled + 1;
    return added;
}

}  // namespace

lnode* readlines(std::FILE* stream, int& error, std::uint64_t& digest)
{
    namereader reader;
    reader.stream = stream;
    // The chain grows after a first element that is no name, so that the
    // first line is taken as any other.
    lnode before{};
    lnode* last = &before;
    for (;;) {
        bool space = reader.block == nullptr
                         ? startreading(reader)
                         : reader.filled < reader.block->size - 1 || moveline(reader);
        if (!space) {
            error = ENOMEM;
            break;
        }
        error = readmore(reader);
        if (error != 0)
            break;
        last = takelines(reader, last);
        if (last != nullptr && reader.ended)
            last = takelastline(reader, last);
        if (last == nullptr) {
            error = ENOMEM;
            break;
        }
        if (reader.ended)
            break;
    }
    if (reader.block != nullptr)
        endblock(reader);
    digest = reader.digest.value();
    return before.next;
}
