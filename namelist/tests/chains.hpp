// What the chain's tests share: chains over texts of their own or loaded
// from bytes, what a chain holds, what it prints or saves, orders to sort
// it by, and a page with an unreadable one after it, for names that end
// where readable memory ends.
#pragma once

#include "namechain.hpp"
#include "storage.hpp"

#include "printed.hpp"
#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

inline constexpr std::size_t mebibyte = std::size_t{1} << 20;

// A chain over the given texts, in their order; the texts outlive it.
inline lnode* chain(std::vector<std::string>& texts)
{
    lnode* first = nullptr;
    lnode* last = nullptr;
    for (std::string& text : texts) {
        last = ladd(last, text.data());
        if (first == nullptr)
            first = last;
    }
    return first;
}

// A chain over string literals, which outlive it and are never written.
inline lnode* chain(std::initializer_list<const char*> literals)
{
    lnode* first = nullptr;
    lnode* last = nullptr;
    for (const char* literal : literals) {
        last = ladd(last, const_cast<char*>(literal));
        if (first == nullptr)
            first = last;
    }
    return first;
}

// The chain loadfile makes of the bytes; error says how the load ended.
inline lnode* load(const std::string& bytes, int& error)
{
    std::FILE* stream = testsupport::stream_of(bytes);
    lnode* first = loadfile(stream, error);
    EXPECT_NE(std::feof(stream), 0) << "the load stopped before the end of the stream";
    (void)std::fclose(stream);
    return first;
}

inline lnode* load(const std::string& bytes)
{
    int error = 0;
    lnode* first = load(bytes, error);
    EXPECT_EQ(error, 0);
    return first;
}

inline std::vector<std::string> texts(const lnode* first)
{
    std::vector<std::string> all;
    for (; first != nullptr; first = first->next)
        all.emplace_back(first->name);
    return all;
}

// Which bytes each element points to, so that equal texts stay told apart.
inline std::vector<const char*> buffers(const lnode* first)
{
    std::vector<const char*> all;
    for (; first != nullptr; first = first->next)
        all.push_back(first->name);
    return all;
}

inline std::vector<lnode*> elements(lnode* first)
{
    std::vector<lnode*> all;
    for (; first != nullptr; first = first->next)
        all.push_back(first);
    return all;
}

// Releases the elements of a chain over the test's own texts.
inline void release(lnode* first)
{
    while (first != nullptr)
        first = lremove(first);
}

// Releases the elements of a chain of stored names, and the names, the
// last first, so that the store takes back the bytes of a loaded chain.
inline void releasenames(lnode* first)
{
    std::vector<char*> names;
    for (; first != nullptr; first = lremove(first))
        names.push_back(first->name);
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        releasename(*name);
}

using testsupport::printed;

// How many pages of the length bytes from the second page past name on
// are in memory: those a store filled after the name, which it should
// have given back.
inline std::size_t residentafter(const char* name, std::size_t length)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const char* from = name + 2 * page - reinterpret_cast<std::uintptr_t>(name) % page;
    std::vector<unsigned char> resident(length / page);
    EXPECT_EQ(mincore(const_cast<char*>(from), length, resident.data()), 0) << std::strerror(errno);
    std::size_t kept = 0;
    for (unsigned char bits : resident)
        kept += bits & 1U;
    return kept;
}

// What writelines writes for the chain, as the save writes it.
inline std::string savedbytes(const lnode* first)
{
    int fd = memfd_create("saved", MFD_CLOEXEC);
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return "";
    EXPECT_EQ(writelines(first, fd), 0);
    std::string saved;
    char bytes[1 << 16];
    ssize_t got = 0;
    while ((got = pread(fd, bytes, sizeof bytes, static_cast<off_t>(saved.size()))) > 0)
        saved.append(bytes, static_cast<std::size_t>(got));
    EXPECT_EQ(got, 0);
    (void)close(fd);
    return saved;
}

// The byte order, counting its calls in comparisons.
inline long comparisons = 0;
inline int counting(const char* a, const char* b)
{
    comparisons++;
    return compare(a, b);
}

// The byte order backwards.
inline int reversed(const char* a, const char* b)
{
    return compare(b, a);
}

// A page that may be read with an unreadable one after it.
class Guarded {
public:
    Guarded()
    {
        void* pages =
            mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(pages, MAP_FAILED);
        bytes_ = static_cast<char*>(pages);
        EXPECT_EQ(mprotect(bytes_ + page, page, PROT_NONE), 0);
    }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;
    ~Guarded() { (void)munmap(bytes_, 2 * page); }

    // The bytes and a NUL, which takes the last readable byte.
    char* atend(const std::string& text)
    {
        char* name = bytes_ + page - 1 - text.size();
        text.copy(name, text.size());
        name[text.size()] = '\0';
        return name;
    }

    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

private:
    char* bytes_ = nullptr;
};
