// The table of whole dialogues with tobrel through the real process: what
// storage.dat held, what is typed, what is shown, what it holds afterwards.
#pragma once

#include "process.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace dialogues {

struct Case {
    const char* what;
    std::optional<std::string> stored;  // storage.dat before; none when absent
    std::string input;
    std::string out;
    std::optional<std::string> saved;  // storage.dat after; none when absent
};

// A dialogue that goes well: exactly the output, nothing on standard error,
// status 0, and storage.dat the only file, holding the saved list, or no
// file at all where none was and nothing changed.
inline void check(const Case& c)
{
    testsupport::Run launch{.program = PROGRAM_PATH, .input = c.input};
    if (c.stored)
        launch.files = {{"storage.dat", *c.stored}};
    testsupport::Result r = testsupport::run(launch);
    EXPECT_EQ(r.out, c.out) << c.what << "\n" << testsupport::visible(r.out);
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_FALSE(r.timed_out) << c.what;
    if (!c.saved) {
        EXPECT_TRUE(r.files.empty()) << c.what << ": a file was made";
        return;
    }
    ASSERT_EQ(r.files.count("storage.dat"), 1u) << c.what;
    EXPECT_EQ(r.files.at("storage.dat"), *c.saved) << c.what;
    EXPECT_EQ(r.files.size(), 1u) << c.what << ": a file was left behind";
}

inline const std::string annaben = "Anna\nBen\n";

}  // namespace dialogues
