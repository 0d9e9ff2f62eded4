// The runner of the seeded random dialogues: many seeds, shared out over
// shards that ctest runs side by side, and the seeds that failed named with
// their replay command.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Where two outputs part, with some bytes of each around it; empty when equal.
std::string first_difference(const std::string& expected, const std::string& actual);

// Runs check(seed) for the seeds of one shard of this run and collects
// what failed. The seeds are CHAINWORK_RANDOM_SEED (default 1) onwards;
// there are CHAINWORK_RANDOM_RUNS of them, else `runs` (at most 20 under
// memcheck), else one when only a seed is given, to replay it. Shard k of
// random_shards takes every seed whose index leaves k when divided by
// random_shards: each shard is a test of its own, so ctest runs them side
// by side in separate processes (threads in one process would queue up on
// its fork). check returns "" for a passed case.
constexpr int random_shards = 8;
struct Failure {
    std::uint64_t seed;
    std::string what;
};
std::vector<Failure> run_random_cases(std::size_t runs, int shard,
                                      const std::function<std::string(std::uint64_t)>& check);
// The failures for a test message: each seed with its replay command, and
// the first few in full.
std::string describe(const std::vector<Failure>& failures);

}  // namespace testsupport

// A program's random dialogues as the tests Shard/RandomDialogue.<program>/0
// to random_shards - 1, each checking its share of `runs` seeds with
// check(seed). A macro, since GoogleTest's parameterised tests are declared
// by macros at namespace scope.
#define CHAINWORK_RANDOM_DIALOGUES(program, runs, check)                                           \
    class RandomDialogue : public testing::TestWithParam<int> {};                                  \
    TEST_P(RandomDialogue, program)                                                                \
    {                                                                                              \
        auto failures = testsupport::run_random_cases(runs, GetParam(), check);                    \
        EXPECT_TRUE(failures.empty()) << testsupport::describe(failures);                          \
    }                                                                                              \
    INSTANTIATE_TEST_SUITE_P(Shard, RandomDialogue, testing::Range(0, testsupport::random_shards))
