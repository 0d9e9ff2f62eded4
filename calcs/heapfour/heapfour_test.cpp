// heapfour prints "0 0 0 150" however it is started, refuses to go on when
// a block cannot be had, and says so once when the line cannot be written.
#include "process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testsupport::visible;

struct Start {
    const char* name;
    std::vector<std::string> args;
    std::string input;
};

const Start starts[] = {
    {"no arguments, no input", {}, ""},
    {"with arguments", {"4", "150"}, ""},
    {"with input waiting", {}, "1 2 3\n"},
    {"with both", {"-n"}, "150\n"},
};

TEST(Heapfour, PrintsZeroFilledBlocksAnd150WhateverItIsGiven)
{
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        auto result = testsupport::run(
            {.program = HEAPFOUR_PATH, .args = start.args, .input = start.input});
        EXPECT_EQ(visible(result.out), visible("0 0 0 150"));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

TEST(Heapfour, ReportsAFullOutputOnce)
{
    auto result = testsupport::run({.program = HEAPFOUR_PATH, .stdout_path = "/dev/full"});
    EXPECT_EQ(result.err, "heapfour: standard output: No space left on device\n");
    EXPECT_EQ(result.status, 1);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STATIC_ASAN_RUNTIME 1
#endif
#endif

TEST(Heapfour, StopsBeforeUsingABlockThatCouldNotBeHad)
{
#ifdef STATIC_ASAN_RUNTIME
    // clang links its sanitizer runtime into the program, and that calloc
    // comes before any preloaded one.
    GTEST_SKIP() << "a preloaded calloc cannot take effect under clang's AddressSanitizer";
#endif
    // Under valgrind its own calloc, not the preloaded one, is what
    // heapfour gets.
    if (testsupport::under_memcheck())
        GTEST_SKIP() << "a preloaded calloc cannot take effect under valgrind";
    for (const char* failing : {"1", "2", "3", "4"}) {
        SCOPED_TRACE(std::string("request ") + failing + " fails");
        auto result = testsupport::run({
            .program = HEAPFOUR_PATH,
            .child_setup =
                [failing] {
                    setenv("LD_PRELOAD", FAILCALLOC_PATH, 1);
                    setenv("FAILCALLOC_AT", failing, 1);
                    // gcc's sanitizer runtime is a shared library that
                    // wants to be loaded first; here it comes second.
                    std::string asan = "verify_asan_link_order=0";
                    if (const char* options = std::getenv("ASAN_OPTIONS"))
                        asan = std::string(options) + ":" + asan;
                    setenv("ASAN_OPTIONS", asan.c_str(), 1);
                },
        });
        EXPECT_EQ(visible(result.out), "");
        EXPECT_EQ(result.err, "heapfour: out of memory\n");
        EXPECT_EQ(result.status, 1);
    }
}

}  // namespace
