/*
 * Runs a test's seeds one after another and turns the failures into a message. first_difference()
 * returns "" for equal outputs, which is also how a check reports a pass, so a check can return
 * its result as it is. Two environment variables choose the seeds, so a failed case can be
 * replayed without rebuilding.
 */
#include "random_cases.hpp"

#include "process.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace testsupport {

std::string first_difference(const std::string& expected, const std::string& actual)
{
    if (expected == actual)
        return "";
    // When one output is a prefix of the other, mismatch stops at the shorter one's end, so `at`
    // is its length and `from` stays within both strings for substr().
    auto at = static_cast<std::size_t>(
        std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end()).first -
        expected.begin());
    std::size_t from = at < 120 ? 0 : at - 120;
    return "they part at byte " + std::to_string(at) + " (expected " +
           std::to_string(expected.size()) + " bytes, got " + std::to_string(actual.size()) +
           ")\n--- expected from byte " + std::to_string(from) + ":\n" +
           visible(expected.substr(from, 240)) + "\n--- got:\n" +
           visible(actual.substr(from, 240)) + "\n";
}

namespace {

// A number from the environment, or `fallback` when it is not set.
std::uint64_t from_environment(const char* name, std::uint64_t fallback, bool& given)
{
    const char* text = std::getenv(name);
    // A variable set to an empty string counts as not set.
    given = text != nullptr && *text != '\0';
    return given ? std::strtoull(text, nullptr, 0) : fallback;
}

}  // namespace

std::vector<Failure> run_random_cases(std::size_t runs, int shard,
                                      const std::function<std::string(std::uint64_t)>& check)
{
    bool seed_given = false, runs_given = false;
    std::uint64_t first = from_environment("CHAINWORK_RANDOM_SEED", 1, seed_given);
    std::uint64_t count = from_environment("CHAINWORK_RANDOM_RUNS", runs, runs_given);
    if (!runs_given && seed_given)
        count = 1;
    else if (!runs_given && under_memcheck())
        count = std::min<std::uint64_t>(count, 20);

    std::vector<Failure> failures;
    // With first 1, count 20 and shard 3, i takes 3, 11 and 19: seeds 4, 12 and 20. With a count
    // of 1, shard 0 has the one case and the others return no failures.
    for (auto i = static_cast<std::uint64_t>(shard); i < count; i += random_shards) {
        std::uint64_t seed = first + i;
        std::string what;
        try {
            what = check(seed);
        } catch (const std::exception& e) {
            what = std::string("the run itself failed: ") + e.what();
        }
        if (!what.empty())
            failures.push_back({seed, what});
    }
    return failures;
}

std::string describe(const std::vector<Failure>& failures)
{
    std::string text = std::to_string(failures.size()) +
                       " case(s) failed; replay one with its seed, e.g.\n"
                       "  CHAINWORK_RANDOM_SEED=<seed> ctest --preset sanitize -R Random\n";
    for (std::size_t i = 0; i < failures.size() && i < 50; ++i)
        text += "seed " + std::to_string(failures[i].seed) +
                ": replay with CHAINWORK_RANDOM_SEED=" + std::to_string(failures[i].seed) + "\n";
    if (failures.size() > 50)
        text += "and " + std::to_string(failures.size() - 50) + " more\n";
    std::size_t shown = 0;
    for (const auto& failure : failures) {
        // The fourth failure ends the loop: three appear in full.
        if (shown++ == 3)
            break;
        text += "\n=== seed " + std::to_string(failure.seed) + "\n" + failure.what;
    }
    return text;
}

}  // namespace testsupport
