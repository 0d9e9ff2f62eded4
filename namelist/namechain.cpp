#include "namechain.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// What the operations lean on, each under its banner below.
lnode* newelement();
void giveback(lnode* element);
std::size_t length(const lnode* first);
bool sortbytes(lnode* first, std::size_t count);
bool sortpointers(lnode* first, std::size_t count, int (*order)(const char*, const char*));

// Standard output through a buffer of the chain's, handed to the stream
// when an operation is done, so that what the program prints next comes
// after what the operation showed.
namespace screen {
void put(const char* text);
void number(std::uint32_t position);
void name(const char* name);
void numberedlines(const lnode* first);
void done();
}  // namespace screen

}  // namespace

// The chain ------------------------------------------------------------

// A new element right after the given one, or a chain of one.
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

// The element's record goes, not its name; its successor stays.
lnode* lremove(lnode* element)
{
    if (element == nullptr)
        return nullptr;
    lnode* successor = element->next;
    giveback(element);
    return successor;
}

// The element and its successor change places; the one now first.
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

// Walks towards the position, a walk line for each element it leaves.
lnode* lget(lnode* element, std::uint32_t position)
{
    screen::put(" --- Getting element ");
    screen::number(position);
    screen::put(" ---\n");
    while (element != nullptr && position > 1 && element->next != nullptr) {
        position--;
        screen::number(position);
        screen::put(") ");
        screen::name(element->name);
        screen::put("\n");
        element = element->next;
    }
    screen::done();
    return element;
}

// The names in the order, equal ones as they were. Only names move, so
// the first element stays first.
lnode* lsort(lnode* first, int (*order)(const char*, const char*))
{
    if (first == nullptr || first->next == nullptr)
        return first;
    std::size_t count = length(first);
    bool sorted = order == compare ? sortbytes(first, count) : sortpointers(first, count, order);
    return sorted ? first : nullptr;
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

// The second chain, whole, between the element and its successor.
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

// Every name, numbered from 1 and quoted, between the list's frame.
int showlist(lnode* first)
{
    screen::put(" --- Content of list ---\n");
    screen::numberedlines(first);
    screen::put(" --- End ---\n");
    screen::done();
    return 0;
}

void showname(const char* name)
{
    screen::name(name);
    screen::done();
}

// Bytes a chunk at a time, at the end of this file -------------------------

namespace {

#ifdef __SSE2__
constexpr std::size_t chunk = 16;
#else
constexpr std::size_t chunk = 8;
#endif

// The bytes a short name may take: most names end within two chunks.
constexpr std::size_t shortname = 2 * chunk;
// The bytes the line writer copies of a name before it goes a chunk at a
// time: names that share a long beginning mostly end within them.
constexpr std::size_t headname = 2 * shortname;

// The smallest page there is: bytes that do not cross into the next page
// of their first cannot fault.
constexpr std::uintptr_t pagesize = 4096;

// Whether the bytes from the given one on reach into the next page.
bool nearpageend(const char* from, std::size_t bytes);
// The name copied to out whole where it ends within headname bytes, two
// chunks at a time while they lie in its page: past its last byte, or
// null, and then copied says how many of its bytes are at out.
char* copyhead(char* out, const char* name, std::size_t& copied);
// The chunk at from copied to out; how many of its bytes come before a
// NUL, the chunk's size where none is there.
std::size_t copychunk(char* out, const char* from);
// The eight bytes from the given one on as a number, the first highest;
// past a NUL among them zero bytes.
std::uint64_t wordfrom(const char* bytes);

// The ends among 64 bytes of lines: a bit for each LF, and one for each
// CR or NUL, the first byte lowest.
struct stopbits {
    std::uint64_t lf;
    std::uint64_t other;
};
stopbits stopsat(const char* bytes);
// The same for fewer bytes, one at a time.
stopbits stopsin(const char* bytes, std::size_t length);
// The LFs among 64 bytes of lines, as stopsat has them, and whether a CR
// may be among them. A NUL needs no test: a name ends there as a text
// does, whatever is stored past it.
struct linefeeds {
    std::uint64_t lf;
    bool cr;
};
linefeeds linefeedsat(const char* bytes);

}  // namespace

// The elements ---------------------------------------------------------

namespace {

// The element records, carved from blocks: a first one of a mebibyte,
// whose pages cost nothing until they are used, then blocks of a huge
// page where the kernel has them, as a million elements in pages of 4 KiB
// would take four thousand page faults, a quarter of the time it takes to
// load and show them.
constexpr std::size_t firstblock = std::size_t{1} << 20;
constexpr std::size_t hugepage = std::size_t{2} << 20;
std::size_t elementblocks = 0;

// The part of the newest block not handed out yet, and the released
// elements, linked through their next.
lnode* unused = nullptr;
std::size_t unusedcount = 0;
lnode* released = nullptr;

// A fresh block as the unused part; false when no memory is left.
bool newelements()
{
    // Raw memory: each element is made where it is handed out.
    bool first = elementblocks == 0;
    std::size_t bytes = first ? firstblock : hugepage;
    void* block = first ? std::malloc(bytes) : std::aligned_alloc(hugepage, bytes);
    if (block == nullptr)
        return false;
    // A hint only: without it the block lies in small pages.
    if (!first)
        (void)madvise(block, bytes, MADV_HUGEPAGE);
    elementblocks++;
    unused = static_cast<lnode*>(block);
    unusedcount = bytes / sizeof(lnode);
    return true;
}

// An element released before, made anew; null when none was.
lnode* reused()
{
    lnode* element = released;
    if (element == nullptr)
        return nullptr;
    released = element->next;
    return new (element) lnode{};
}

lnode* newelement()
{
    if (lnode* element = reused())
        return element;
    if (unusedcount == 0 && !newelements())
        return nullptr;
    unusedcount--;
    return new (unused++) lnode{};
}

// The unused elements borrowed by a loop that makes many, as locals that
// are not read again after every byte it stores; what is left goes back.
class elementrun {
public:
    elementrun() : next_(unused), left_(unusedcount) {}
    elementrun(const elementrun&) = delete;
    elementrun& operator=(const elementrun&) = delete;
    ~elementrun() { giveback(); }

    // A new element; null when no memory is left.
    lnode* give()
    {
        if (left_ == 0)
            return more();
        left_--;
        return new (next_++) lnode{};
    }
    // The place of count new elements one after the other, made by the
    // caller; null where fewer are left in the block.
    lnode* places(std::size_t count)
    {
        if (left_ < count)
            return nullptr;
        lnode* first = next_;
        next_ += count;
        left_ -= count;
        return first;
    }

private:
    void giveback()
    {
        unused = next_;
        unusedcount = left_;
    }
    // Once the block is used up, the elements released meanwhile go out
    // before a new block is taken, so that a list loaded again after its
    // elements went back takes no more memory than the first.
    lnode* more()
    {
        if (lnode* element = reused())
            return element;
        giveback();
        if (!newelements())
            return nullptr;
        next_ = unused;
        left_ = unusedcount - 1;
        return new (next_++) lnode{};
    }

    lnode* next_;
    std::size_t left_;
};

void giveback(lnode* element)
{
    element->next = released;
    element->name = nullptr;
    released = element;
}

std::size_t length(const lnode* first)
{
    std::size_t count = 0;
    for (; first != nullptr; first = first->next)
        count++;
    return count;
}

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
            __builtin_prefetch(ahead->name + headname - 1);
            ahead = ahead->next;
        }
    }

    node* element;
    node* ahead;
    // Enough names on their way to cover the wait for memory.
    static constexpr int distance = 16;
};

}  // namespace

// The name store -------------------------------------------------------

// A block of name bytes: the record, then size bytes, used of them taken.
// The bytes begin as aligned as the heap's memory, since the sort's work,
// records of 16 bytes, lies there before the names: a record across two
// cache lines costs two fetches.
struct alignas(16) nameblock {
    nameblock* older;
    std::size_t size;
    std::size_t used;

    char* bytes() { return reinterpret_cast<char*>(this + 1); }
    bool holds(const char* name) const
    {
        const char* first = reinterpret_cast<const char*>(this + 1);
        return name >= first && name < first + used;
    }
};

namespace {

// A mebibyte a block and a read: few enough calls that their cost
// vanishes, small enough that what was read is still in the cache when it
// is looked at. A longer line gets a block of its own.
constexpr std::size_t blocksize = std::size_t{1} << 20;

nameblock* newest = nullptr;
// The names stored and not given up, typed and loaded.
std::size_t livenames = 0;

// Bytes past a block's end that are never handed out: a name is read
// two chunks at a time, and the bytes read past its NUL stay inside the
// block's allocation even for its last name.
constexpr std::size_t blockslack = shortname;

// Memory for a block of size bytes, its record not made yet. As an array,
// as the sort's other work is, so that memory refused to either leaves
// the chain as it was.
std::unique_ptr<char[]> blockmemory(std::size_t size)
{
    return std::unique_ptr<char[]>(new (std::nothrow) char[sizeof(nameblock) + size + blockslack]);
}

nameblock* newblock(std::unique_ptr<char[]> memory, std::size_t size)
{
    newest = new (memory.release()) nameblock{newest, size, 0};
    return newest;
}

nameblock* newblock(std::size_t size)
{
    std::unique_ptr<char[]> memory = blockmemory(size);
    return memory != nullptr ? newblock(std::move(memory), size) : nullptr;
}

void freeblock(nameblock* block)
{
    delete[] reinterpret_cast<char*>(block);
}

// Takes the block out of the store and frees it.
void dropblock(nameblock* block)
{
    nameblock** link = &newest;
    while (*link != block)
        link = &(*link)->older;
    *link = block->older;
    freeblock(block);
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
    livenames++;
    return name;
}

void releasename(char* name)
{
    livenames--;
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

nameblock* blockof(const char* name)
{
    nameblock* block = newest;
    while (block != nullptr && !block->holds(name))
        block = block->older;
    return block;
}

// Whether the chain of count names holds every name of the store and no
// other: then nothing the layout gives up is anyone else's. Most names
// lie in the block of the name before them.
bool holdsall(const lnode* first, std::size_t count)
{
    if (count != livenames)
        return false;
    const nameblock* block = newest;
    for (; first != nullptr; first = first->next) {
        if (block != nullptr && block->holds(first->name))
            continue;
        if ((block = blockof(first->name)) == nullptr)
            return false;
    }
    return true;
}

// A copy of the text at the end of the block; null when it has no room.
// A name goes in as few pieces as the display copies it in.
char* append(nameblock* block, const char* text)
{
    char* name = block->bytes() + block->used;
    std::size_t copied = 0;
    char* end = block->size - block->used >= headname ? copyhead(name, text, copied) : nullptr;
    if (end == nullptr) {
        // What the head copy took stays; the rest follows it.
        std::size_t length = copied + std::strlen(text + copied);
        if (block->size - block->used <= length)
            return nullptr;
        std::memcpy(name + copied, text + copied, length - copied + 1);
        end = name + length;
    }
    block->used += static_cast<std::size_t>(end + 1 - name);
    return name;
}

// The pages wholly between from and to go back, and come back as zeros
// should the store hand them out again.
void givebackpages(char* from, char* to)
{
    from += (pagesize - reinterpret_cast<std::uintptr_t>(from) % pagesize) % pagesize;
    to -= reinterpret_cast<std::uintptr_t>(to) % pagesize;
    if (from < to)
        (void)madvise(from, static_cast<std::size_t>(to - from), MADV_DONTNEED);
}

// Lays the chain's names out, in its order, in the work memory for size
// bytes, and in new blocks for those that do not fit there; the blocks
// before are given up. Should memory run out, the names not laid out yet
// stay where they were, and so do the blocks.
void layout(lnode* first, std::unique_ptr<char[]> memory, std::size_t size)
{
    nameblock* old = newest;
    newest = nullptr;
    nameblock* work = newblock(std::move(memory), size);
    for (chainwalk walk(first); walk.element != nullptr; walk.step()) {
        const char* text = walk.element->name;
        char* name = append(newest, text);
        if (name == nullptr && (name = room(std::strlen(text) + 1)) != nullptr)
            std::strcpy(name, text);
        if (name == nullptr) {
            work->older = old;
            return;
        }
        walk.element->name = name;
    }
    while (old != nullptr) {
        nameblock* older = old->older;
        freeblock(old);
        old = older;
    }
    // What the work held before the names is of no use.
    givebackpages(work->bytes() + work->used, work->bytes() + work->size);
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

// The eight bytes from the depth on, the first highest; past the name's
// end zero bytes, which come before any byte a name holds, as its end
// does.
std::uint64_t keyat(const char* name, std::size_t depth)
{
    return wordfrom(name + depth);
}

// The last byte of a key is zero only when the name ended within it.
bool keyended(std::uint64_t key)
{
    return (key & 0xff) == 0;
}

// a before b, both keyed at the depth.
bool before(const keyed& a, const keyed& b, std::size_t depth)
{
    if (a.key != b.key)
        return a.key < b.key;
    return !keyended(a.key) && compare(a.name + depth + 8, b.name + depth + 8) < 0;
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
bool allequal(const keyed* names, std::size_t count, std::size_t depth)
{
    const char* model = names[0].name + depth;
    for (std::size_t i = 1; i < count; i++)
        if (std::strcmp(names[i].name + depth, model) != 0)
            return false;
    return true;
}

// The group of the byte value with the most names but the zero byte's,
// whose names ended there and are equal.
std::size_t largestgroup(const std::size_t* starts)
{
    std::size_t largest = 1;
    for (std::size_t value = 2; value < 256; value++)
        if (starts[value + 1] - starts[value] > starts[largest + 1] - starts[largest])
            largest = value;
    return largest;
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
            if (keyended(names[0].key) || allequal(names, count, depth + 8))
                return;
            depth += 8;
            for (std::size_t i = 0; i < count; i++)
                names[i].key = keyat(names[i].name, depth);
            continue;
        }
        // Where the names of each byte value begin, and, last, the end.
        std::size_t starts[256 + 1];
        scatter(names, count, 56 - std::countl_zero(differ) / 8 * 8, scratch, starts);
        std::size_t largest = largestgroup(starts);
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

// The names may take this much more memory to be laid out than the sort's
// keyed names took, 16 bytes a name: then a sort takes no more than its
// names' bytes, 32 bytes a name and 16 MiB, the program's own included.
constexpr std::size_t layoutmargin = std::size_t{12} << 20;

// Byte order, then, where the chain holds all the store's names, the
// names copied in their new order into the memory the sort worked in:
// after a sort the names lie anywhere, and every walk down the chain
// would wait for memory name by name.
bool sortbytes(lnode* first, std::size_t count)
{
    std::size_t worksize = 2 * count * sizeof(keyed);
    std::unique_ptr<char[]> work = blockmemory(worksize);
    if (work == nullptr)
        return false;
    bool ours = holdsall(first, count);
    if (!radixsort(first, count, reinterpret_cast<keyed*>(work.get() + sizeof(nameblock))))
        return false;
    // Laid out in the work, the names take pages the keyed names took
    // before, and fresh ones only where they take more.
    if (ours && storedbytes() <= count * sizeof(keyed) + layoutmargin)
        layout(first, std::move(work), worksize);
    return true;
}

// Any other order: a stable sort of the names' pointers; false when there
// is no room for them.
bool sortpointers(lnode* first, std::size_t count, int (*order)(const char*, const char*))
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

// The line writer ------------------------------------------------------

namespace {

// A line's number kept as its decimal text and counted up: a conversion
// with its divisions for every line of a long list costs a third of the
// list's display. The ones digit is kept apart from the text of the tens,
// which changes one line in ten: a copy of bytes just changed would wait
// for the change to reach memory on every line.
class linenumber {
public:
    // The bytes a number may take at out, more than it needs.
    static constexpr std::size_t size = 24;
    // The number written at out; past its last digit.
    char* write(char* out) const
    {
        std::memcpy(out, tens_, size - 1);
        out[tenslength_] = static_cast<char>('0' + ones_);
        return out + tenslength_ + 1;
    }
    void up();

private:
    // More digits than any count of elements memory can hold.
    char tens_[size - 1] = {};
    std::size_t tenslength_ = 0;
    unsigned ones_ = 1;
};

void linenumber::up()
{
    if (++ones_ < 10)
        return;
    ones_ = 0;
    std::size_t at = tenslength_;
    while (at > 0 && tens_[at - 1] == '9')
        tens_[--at] = '0';
    if (at > 0) {
        tens_[at - 1]++;
        return;
    }
    // No tens yet or all nines: one more digit, a 1 and the zeros.
    tens_[0] = '1';
    if (tenslength_ > 0)
        tens_[tenslength_] = '0';
    tenslength_++;
}

// Output gathered in a buffer and handed on whenever it fills: a
// formatted print for every line of a long list costs far more than the
// line's bytes. To a stream, whose error flag shows a failure as for any
// write; or to a descriptor, with write(2), and finish() says what failed.
class outbuffer {
public:
    // At a terminal, names show their control bytes in caret notation.
    outbuffer(std::FILE* stream, bool terminal) : stream_(stream), terminal_(terminal) {}
    explicit outbuffer(int fd) : fd_(fd) {}
    outbuffer(const outbuffer&) = delete;
    outbuffer& operator=(const outbuffer&) = delete;
    ~outbuffer() { drain(); }

    void put(const char* bytes, std::size_t length);
    void put(char c)
    {
        if (used_ == sizeof bytes_)
            drain();
        bytes_[used_++] = c;
    }
    // The number in decimal, with a minus sign when it is negative.
    void putnumber(int number);
    // A name as the display shows it.
    void putname(const char* name);
    // The list's line of a name: its number, the name in quotes.
    void putlisted(const linenumber& count, const char* name);
    // The name and an LF, the bytes as they are.
    void putline(const char* name);
    void drain();
    // Drains the buffer: 0, or the errno of the first write to the
    // descriptor that failed.
    int finish();

private:
    // Room for the given bytes at once: where they go, to be handed back
    // with the end of what was written there.
    char* roomfor(std::size_t length)
    {
        if (sizeof bytes_ - used_ < length)
            drain();
        return bytes_ + used_;
    }
    void took(const char* end) { used_ = static_cast<std::size_t>(end - bytes_); }
    char* putinroom(char* at, const char* name);
    void putbytes(const char* name);
    void putcarets(const char* name);
    void writeall(const char* bytes, std::size_t length);

    std::FILE* stream_{};
    int fd_ = -1;
    bool terminal_ = false;
    int error_ = 0;
    std::size_t used_{};
    // As much as a pipe takes at once; small enough to stay in the cache.
    char bytes_[std::size_t{1} << 16];
};

void outbuffer::put(const char* bytes, std::size_t length)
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

void outbuffer::putnumber(int number)
{
    // A sign and ten digits.
    constexpr std::size_t longest = 11;
    char* at = roomfor(longest);
    took(std::to_chars(at, at + longest, number).ptr);
}

void outbuffer::putname(const char* name)
{
    if (terminal_)
        putcarets(name);
    else
        putbytes(name);
}

void outbuffer::putlisted(const linenumber& count, const char* name)
{
    // A line with a short name goes into the buffer in one piece, its
    // place taken once and left once.
    constexpr char opening[] = {')', ' ', '\''};
    constexpr char closing[] = {'\'', '\n'};
    char* at = roomfor(linenumber::size + sizeof opening + headname + sizeof closing);
    at = count.write(at);
    std::memcpy(at, opening, sizeof opening);
    at += sizeof opening;
    if (terminal_) {
        took(at);
        putcarets(name);
    } else if (char* end = putinroom(at, name)) {
        std::memcpy(end, closing, sizeof closing);
        took(end + sizeof closing);
        return;
    }
    put(closing, sizeof closing);
}

void outbuffer::putline(const char* name)
{
    char* at = roomfor(headname + 1);
    if (char* end = putinroom(at, name)) {
        *end = '\n';
        took(end + 1);
        return;
    }
    put('\n');
}

// The name into the room for headname bytes at at: past its last byte
// where it went in whole, for the line to go on there, or null, and then
// the name is in the buffer.
char* outbuffer::putinroom(char* at, const char* name)
{
    std::size_t copied = 0;
    if (char* end = copyhead(at, name, copied))
        return end;
    took(at + copied);
    putbytes(name + copied);
    return nullptr;
}

// A name up to its NUL, copied a chunk at a time: the bytes read past the
// NUL never reach into the next page.
void outbuffer::putbytes(const char* name)
{
    for (;;) {
        roomfor(chunk);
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
        std::size_t length = copychunk(bytes_ + used_, name);
        used_ += length;
        if (length < chunk)
            return;
        name += chunk;
    }
}

// A name shown at a terminal, as cat -v shows it: a control byte but TAB,
// and DEL, as a caret and the letter it is the control of, so that a name
// cannot drive the terminal. Bytes above DEL go as they are, as they may
// be part of a character in UTF-8.
void outbuffer::putcarets(const char* name)
{
    for (; *name != '\0'; name++) {
        auto c = static_cast<unsigned char>(*name);
        if (c == 0x7f || (c < 0x20 && c != '\t')) {
            put('^');
            put(static_cast<char>(c ^ 0x40));
        } else {
            put(static_cast<char>(c));
        }
    }
}

void outbuffer::drain()
{
    if (used_ == 0)
        return;
    if (stream_ != nullptr)
        (void)std::fwrite(bytes_, 1, used_, stream_);
    else if (error_ == 0)
        writeall(bytes_, used_);
    used_ = 0;
}

int outbuffer::finish()
{
    drain();
    return error_;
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

outbuffer& screenbuffer()
{
    static outbuffer buffer(stdout, isatty(STDOUT_FILENO) == 1);
    return buffer;
}

void screen::put(const char* text)
{
    screenbuffer().put(text, std::strlen(text));
}

// The position is shown as the signed number the user typed.
void screen::number(std::uint32_t position)
{
    screenbuffer().putnumber(static_cast<int>(position));
}

void screen::name(const char* name)
{
    screenbuffer().putname(name);
}

void screen::numberedlines(const lnode* first)
{
    outbuffer& out = screenbuffer();
    linenumber count;
    for (chainwalk walk(first); walk.element != nullptr; walk.step()) {
        out.putlisted(count, walk.element->name);
        count.up();
    }
}

void screen::done()
{
    screenbuffer().drain();
}

}  // namespace

int writelines(const lnode* first, int fd)
{
    outbuffer out(fd);
    for (chainwalk walk(first); walk.element != nullptr; walk.step())
        out.putline(walk.element->name);
    return out.finish();
}

// The digest -----------------------------------------------------------

namespace {

constexpr std::uint64_t spread = 0x9e3779b97f4a7c15;
constexpr std::uint64_t fold = 0xc2b2ae3d27d4eb4f;

// One multiplication a word: it carries each bit of the lane and the word
// to the bits above it, and the turn before it brings the high bits down,
// which no multiplication carries anywhere.
std::uint64_t mixin(std::uint64_t lane, std::uint64_t word)
{
    return std::rotl(lane ^ word, 29) * spread;
}

// The eight bytes at from as a word.
std::uint64_t wordat(const char* from)
{
    std::uint64_t word = 0;
    std::memcpy(&word, from, sizeof word);
    return word;
}

}  // namespace

template <std::size_t each, class work>
void linedigest::addstripes(const char* bytes, std::size_t count, work between)
{
    total_ += count * stripe;
    // The lanes in locals: kept in the record, each would wait for its
    // store before the next word, which might be one of its bytes.
    std::uint64_t lanes[4] = {lanes_[0], lanes_[1], lanes_[2], lanes_[3]};
    for (std::size_t i = 0; i < count / each; i++) {
        for (std::size_t taken = 0; taken < each; taken++, bytes += stripe)
            for (std::size_t lane = 0; lane < 4; lane++)
                lanes[lane] = mixin(lanes[lane], wordat(bytes + 8 * lane));
        between(i);
    }
    std::copy(lanes, lanes + 4, lanes_);
}

void linedigest::addstripes(const char* bytes, std::size_t count)
{
    addstripes<1>(bytes, count, [](std::size_t) {});
}

void linedigest::add(const char* bytes, std::size_t length)
{
    std::size_t pending = total_ % stripe;
    if (pending != 0) {
        std::size_t part = std::min(length, stripe - pending);
        std::memcpy(pending_ + pending, bytes, part);
        total_ += part;
        if (pending + part < stripe)
            return;
        total_ -= stripe;
        addstripes(pending_, 1);
        bytes += part;
        length -= part;
    }
    addstripes(bytes, length / stripe);
    std::memcpy(pending_, bytes + length / stripe * stripe, length % stripe);
    total_ += length % stripe;
}

std::uint64_t linedigest::value() const
{
    linedigest last = *this;
    // The bytes of the last stripe, then zeros, which the length tells
    // from bytes that are zero.
    if (std::size_t pending = total_ % stripe; pending != 0) {
        std::memset(last.pending_ + pending, 0, stripe - pending);
        last.total_ -= pending;
        last.addstripes(last.pending_, 1);
        last.total_ = total_;
    }
    std::uint64_t digest = total_ * fold;
    for (std::uint64_t lane : last.lanes_)
        digest = mixin(digest, lane * fold);
    digest ^= digest >> 33;
    digest *= spread;
    return digest ^ digest >> 29;
}

// The line reader ------------------------------------------------------

namespace {

// The bytes the reader scans at once: the line ends among them are found
// in one test, and the digest takes them whole.
constexpr std::size_t stride = 64;
// The strides whose LFs are listed before their lines are taken.
constexpr std::size_t piece = 16 * stride;

// Where the reading of a stream's lines into the store stands. A line
// becomes a name where it was read, its LF replaced by the NUL.
struct namereader {
    std::FILE* stream{};
    nameblock* block{};
    // The next line starts at start; the block holds filled bytes of the
    // stream, those before scanned scanned, a stride at a time from the
    // stream's first byte on, so that the digest takes whole stripes.
    std::size_t start{};
    std::size_t scanned{};
    std::size_t filled{};
    // The line's name ended at a CR or a NUL: only its LF is looked for.
    bool cut{};
    bool atend{};
    lnode* last{};
    linedigest digest;
};

// A block being read into is full to every other name until its reading
// ends; then it keeps what the reader took, and the rest is free.
void endblock(namereader& reader)
{
    reader.block->used = reader.start;
    if (reader.start == 0)
        dropblock(reader.block);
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
        // The old block is no longer the newest, so nothing is stored past
        // its last name again: the pages the long line filled go back.
        givebackpages(old->bytes() + reader.start, old->bytes() + old->size);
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

// Reads on into the reader's block; the errno of a failed read, or 0.
int readmore(namereader& reader)
{
    std::size_t wanted = std::min(reader.block->size - 1 - reader.filled, blocksize);
    errno = 0;
    std::size_t got = std::fread(reader.block->bytes() + reader.filled, 1, wanted, reader.stream);
    reader.filled += got;
    if (got == wanted)
        return 0;
    // Short of the end, the list would be saved back without its tail: a
    // failed read is an error.
    if (!std::feof(reader.stream))
        return errno != 0 ? errno : EIO;
    reader.atend = true;
    return 0;
}

// The digest of the strides at bytes, and the LFs of each found just
// after the digest took it: the digest's steps wait for each other, and
// the search fills the waits. Whether a CR may be among them.
bool digestandfind(linedigest& digest, const char* bytes, std::size_t strides, std::uint64_t* found)
{
    bool cr = false;
    constexpr std::size_t stripes = stride / linedigest::stripe;
    digest.addstripes<stripes>(bytes, strides * stripes, [&](std::size_t i) {
        linefeeds seen = linefeedsat(bytes + i * stride);
        found[i] = seen.lf;
        cr |= seen.cr;
    });
    return cr;
}

// The LFs listed a stride at a time: as many at once as a stride mostly
// holds and more, whether it holds them or not, so that only a stride of
// very short lines takes a second turn, and as many again in it.
constexpr std::size_t lfsastep = 8;

// A stride's last bit, kept set while its LFs are listed: a count of
// trailing zeros then never meets a zero word, which would take a test.
constexpr std::uint64_t lastbit = std::uint64_t{1} << 63;

// How many bits are set, in a few steps: std::popcount is a call where
// the machine's instruction for it cannot be assumed.
std::size_t bitcount(std::uint64_t bits)
{
    bits -= bits >> 1 & 0x5555555555555555;
    bits = (bits & 0x3333333333333333) + (bits >> 2 & 0x3333333333333333);
    bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0f;
    return static_cast<std::size_t>((bits * 0x0101010101010101) >> 56);
}

// Where each LF of the strides is, from the first stride's first byte, in
// their order; how many there are. ends has room for lfsastep more.
std::size_t lfsin(const std::uint64_t* found, std::size_t strides, std::uint16_t* ends)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < strides; i++) {
        std::uint64_t lf = found[i];
        auto at = static_cast<std::uint16_t>(i * stride);
        std::size_t lfs = bitcount(lf);
        // Past the stride's last LF these are its last byte, and the next
        // stride's ends, or nothing, take their place.
        std::uint16_t* out = ends + count;
        do {
            for (std::size_t k = 0; k < lfsastep; k++, lf &= lf - 1)
                out[k] = static_cast<std::uint16_t>(at + std::countr_zero(lf | lastbit));
            out += lfsastep;
        } while (lf != 0);
        count += lfs;
    }
    return count;
}

// Where a scan of the block stands, kept in locals while it runs: a NUL
// stored over a line end could be any field of the reader's, which would
// then be read again after every line.
struct linescan {
    char* bytes;
    std::size_t start;
    bool cut;
    lnode* last;
    std::size_t lines;
    elementrun elements;

    // The name from start on as an element after last; false when no
    // element could be had.
    bool take()
    {
        lnode* element = elements.give();
        if (element == nullptr)
            return false;
        element->name = bytes + start;
        last->next = element;
        last = element;
        lines++;
        return true;
    }
    // The line ends found in the stride at at, in their order: the name
    // ends at its line's first CR, LF or NUL, and the line at its LF.
    bool stop(stopbits found, std::size_t at)
    {
        if (found.other == 0 && !cut)
            return stoplines(found.lf, at);
        for (std::uint64_t ends = found.lf | found.other; ends != 0; ends &= ends - 1) {
            int bit = std::countr_zero(ends);
            std::size_t end = at + static_cast<std::size_t>(bit);
            if (!cut)
                bytes[end] = '\0';
            cut = (found.lf >> bit & 1) == 0;
            if (cut)
                continue;
            if (!take())
                return false;
            start = end + 1;
        }
        return true;
    }
    // The same where the stride holds LFs only, as nearly every one does.
    bool stoplines(std::uint64_t lf, std::size_t at)
    {
        for (; lf != 0; lf &= lf - 1) {
            std::size_t end = at + static_cast<std::size_t>(std::countr_zero(lf));
            bytes[end] = '\0';
            if (!take())
                return false;
            start = end + 1;
        }
        return true;
    }
    // The lines that end in the strides at at, one stride at a time.
    bool stopeach(std::size_t strides, std::size_t at)
    {
        for (std::size_t end = at + strides * stride; at < end; at += stride)
            if (!stop(stopsat(bytes + at), at))
                return false;
        return true;
    }
    // The lines that end at the LFs listed, from at on, in elements one
    // after the other, each made linked to the place after it: then an
    // element takes two stores, and only the last is linked anew.
    bool takeends(const std::uint16_t* ends, std::size_t count, std::size_t at)
    {
        if (count == 0)
            return true;
        lnode* run = elements.places(count);
        if (run == nullptr)
            return takeeach(ends, count, at);
        for (std::size_t i = 0; i < count; i++) {
            std::size_t end = at + ends[i];
            bytes[end] = '\0';
            new (run + i) lnode{run + i + 1, bytes + start};
            start = end + 1;
        }
        last->next = run;
        last = run + count - 1;
        last->next = nullptr;
        lines += count;
        return true;
    }
    // The same an element at a time, where the block's are too few.
    bool takeeach(const std::uint16_t* ends, std::size_t count, std::size_t at)
    {
        for (std::size_t i = 0; i < count; i++) {
            std::size_t end = at + ends[i];
            bytes[end] = '\0';
            if (!take())
                return false;
            start = end + 1;
        }
        return true;
    }
};

// The last bytes of the stream, and a last line without LF, its NUL in
// the byte a block keeps free for it.
bool taketail(namereader& reader, linescan& scan)
{
    std::size_t tail = reader.filled - reader.scanned;
    reader.digest.add(scan.bytes + reader.scanned, tail);
    if (!scan.stop(stopsin(scan.bytes + reader.scanned, tail), reader.scanned))
        return false;
    reader.scanned = reader.filled;
    if (scan.start == reader.filled)
        return true;
    if (!scan.cut)
        scan.bytes[reader.filled] = '\0';
    if (!scan.take())
        return false;
    scan.start = reader.filled + 1;
    return true;
}

// The lines that end in what was read, as names in elements after the
// reader's last, made and linked as the scan meets them; the digest takes
// each stride before its line ends become NULs. False when no element
// could be had.
bool takelines(namereader& reader)
{
    linescan scan{reader.block->bytes(), reader.start, reader.cut, reader.last, 0, {}};
    const std::size_t filled = reader.filled;
    std::size_t at = reader.scanned;
    bool taken = true;
    while (taken && filled - at >= stride) {
        std::size_t length = std::min(filled - at, piece) / stride * stride;
        std::size_t strides = length / stride;
        std::uint64_t found[piece / stride];
        bool cr = digestandfind(reader.digest, scan.bytes + at, strides, found);
        // Where the piece's line ends are LFs only, as nearly always, they
        // are taken from a list of where they are, in one loop: a loop over
        // each stride's few would end where its branch cannot be foretold,
        // some four lines apart.
        if (cr || scan.cut) {
            taken = scan.stopeach(strides, at);
        } else {
            std::uint16_t ends[piece + lfsastep];
            taken = scan.takeends(ends, lfsin(found, strides, ends), at);
        }
        at += length;
    }
    reader.scanned = at;
    if (taken && reader.atend)
        taken = taketail(reader, scan);
    reader.start = scan.start;
    reader.cut = scan.cut;
    reader.last = scan.last;
    livenames += scan.lines;
    return taken;
}

// Room to read into: the block being read, or a fresh one that takes the
// unfinished line with it.
bool makeroom(namereader& reader)
{
    if (reader.block == nullptr)
        return startreading(reader);
    return reader.filled < reader.block->size - 1 || moveline(reader);
}

}  // namespace

lnode* readlines(std::FILE* stream, int& error, std::uint64_t& digest)
{
    // The chain grows after a first element that is no name, so that the
    // first line is taken as any other.
    lnode before{};
    namereader reader;
    reader.stream = stream;
    reader.last = &before;
    error = 0;
    while (error == 0 && !reader.atend) {
        if (!makeroom(reader)) {
            error = ENOMEM;
            break;
        }
        error = readmore(reader);
        if (error == 0 && !takelines(reader))
            error = ENOMEM;
    }
    if (reader.block != nullptr)
        endblock(reader);
    digest = reader.digest.value();
    return before.next;
}

// Bytes a chunk at a time ----------------------------------------------

namespace {

#ifdef __SSE2__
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

// A bit for each byte of the chunk equal to c, the first byte lowest.
unsigned matches(chunkbytes bytes, char c)
{
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
}

// Where the chunk's first NUL is, or the chunk's size.
std::size_t firstnul(chunkbytes bytes)
{
    unsigned found = matches(bytes, '\0');
    return found != 0 ? static_cast<std::size_t>(std::countr_zero(found)) : chunk;
}

// The same over two chunks, the first before the second, in one test.
std::size_t firstnul(chunkbytes first, chunkbytes second)
{
    unsigned found = matches(first, '\0') | matches(second, '\0') << chunk;
    return found != 0 ? static_cast<std::size_t>(std::countr_zero(found)) : 2 * chunk;
}

#else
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

std::size_t firstnul(chunkbytes bytes)
{
    // 0x80 in each byte of the word that is zero and nothing else: no
    // carry crosses from byte to byte.
    constexpr chunkbytes lows = 0x7f7f7f7f7f7f7f7f;
    chunkbytes found = ~(((bytes & lows) + lows) | bytes | lows);
    if (found == 0)
        return chunk;
    int bits = std::endian::native == std::endian::little ? std::countr_zero(found)
                                                          : std::countl_zero(found);
    return static_cast<std::size_t>(bits) / 8;
}

std::size_t firstnul(chunkbytes first, chunkbytes second)
{
    std::size_t found = firstnul(first);
    return found != chunk ? found : chunk + firstnul(second);
}

#endif

// The eight bytes at from as a word; as for a chunk, those past a name's
// NUL may lie past its allocation.
__attribute__((no_sanitize_address)) std::uint64_t loadword(const char* from)
{
    std::uint64_t word = 0;
    std::memcpy(&word, from, sizeof word);
    return word;
}

bool nearpageend(const char* from, std::size_t bytes)
{
    return pagesize - reinterpret_cast<std::uintptr_t>(from) % pagesize < bytes;
}

// Both chunks are copied and where the name ends among them is one test,
// nearly always passed alike; a test a chunk would go either way.
std::size_t copytwo(char* out, const char* from)
{
    chunkbytes first = load(from);
    chunkbytes second = load(from + chunk);
    store(out, first);
    store(out + chunk, second);
    return firstnul(first, second);
}

// The second two chunks are read only when the first hold no NUL: a short
// name costs one test, and a longer one a test more.
char* copyhead(char* out, const char* name, std::size_t& copied)
{
    for (copied = 0; copied < headname && !nearpageend(name + copied, shortname);
         copied += shortname) {
        std::size_t length = copytwo(out + copied, name + copied);
        if (length < shortname)
            return out + copied + length;
    }
    return nullptr;
}

std::size_t copychunk(char* out, const char* from)
{
    chunkbytes bytes = load(from);
    store(out, bytes);
    return firstnul(bytes);
}

// Read as one word where the eight lie in the name's page: a loop of
// eight bytes for every name of every pass of the sort costs more than
// the passes' own work.
std::uint64_t wordfrom(const char* bytes)
{
    if (std::endian::native == std::endian::little && !nearpageend(bytes, chunk)) {
        // Only the bytes before the name's end count: what lies past the
        // NUL may never have been written, and nothing may depend on it.
        std::size_t length = firstnul(load(bytes));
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

#ifdef __SSE2__
stopbits stopsat(const char* bytes)
{
    stopbits found{0, 0};
    for (std::size_t part = 0; part < stride / chunk; part++) {
        chunkbytes piece = load(bytes + part * chunk);
        std::uint64_t lf = matches(piece, '\n');
        std::uint64_t other = matches(piece, '\r') | matches(piece, '\0');
        found.lf |= lf << (part * chunk);
        found.other |= other << (part * chunk);
    }
    return found;
}

linefeeds linefeedsat(const char* bytes)
{
    const chunkbytes cr = _mm_set1_epi8('\r');
    chunkbytes crs = _mm_setzero_si128();
    std::uint64_t lf = 0;
    for (std::size_t part = 0; part < stride / chunk; part++) {
        chunkbytes piece = load(bytes + part * chunk);
        lf |= std::uint64_t{matches(piece, '\n')} << (part * chunk);
        crs = _mm_or_si128(crs, _mm_cmpeq_epi8(piece, cr));
    }
    return {lf, _mm_movemask_epi8(crs) != 0};
}
#else
stopbits stopsat(const char* bytes)
{
    return stopsin(bytes, stride);
}

// A NUL too takes the way of a CR here, which ends its name alike.
linefeeds linefeedsat(const char* bytes)
{
    stopbits found = stopsat(bytes);
    return {found.lf, found.other != 0};
}
#endif

stopbits stopsin(const char* bytes, std::size_t length)
{
    stopbits found{0, 0};
    for (std::size_t i = 0; i < length; i++) {
        std::uint64_t bit = std::uint64_t{1} << i;
        if (bytes[i] == '\n')
            found.lf |= bit;
        else if (bytes[i] == '\r' || bytes[i] == '\0')
            found.other |= bit;
    }
    return found;
}

}  // namespace
