// Runs of tobrel through the real process: the table of whole dialogues
// (what storage.dat held, what is typed, what is shown, what it holds
// afterwards), and the files a run leaves or starts from.
#pragma once

#include "process.hpp"
#include "screens.hpp"
#include "session.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace dialogues {

// A folder whose only file is storage.dat holding the bytes.
inline std::map<std::string, std::string> only(const std::string& bytes)
{
    return {{"storage.dat", bytes}};
}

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

// What a session says once while another holds the list.
inline const std::string waitingnote =
    "tobrel: storage.dat is held by another program; waiting for it (Ctrl-C leaves, changing "
    "nothing)\n";

inline const std::string annaben = "Anna\nBen\n";
// Adds Zed at the start and leaves, so that the list is saved.
inline const std::string zedfirst = "a\nZed\n1\nx\n";

// The file itself, not what a link points to.
inline struct stat statusof(const std::string& path)
{
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
        ADD_FAILURE() << "no " << path;
    return status;
}

// An access list as the kernel stores it in system.posix_acl_access or
// system.posix_acl_default: a version, then entries of tag, permissions
// and id.
namespace acl {

inline std::string accesslist(const std::vector<std::array<std::uint32_t, 3>>& entries)
{
    std::string bytes(4, '\0');
    bytes[0] = 2;  // the format's version
    for (auto [tag, permissions, id] : entries) {
        char entry[8];
        auto tag16 = static_cast<std::uint16_t>(tag);
        auto permissions16 = static_cast<std::uint16_t>(permissions);
        std::memcpy(entry, &tag16, 2);
        std::memcpy(entry + 2, &permissions16, 2);
        std::memcpy(entry + 4, &id, 4);
        bytes.append(entry, sizeof entry);
    }
    return bytes;
}

// The tags of the entries, and the id of those that name nobody.
inline constexpr std::uint32_t owner = 1, user = 2, group = 4, mask = 0x10, others = 0x20,
                               anyone = 0xffffffff;

}  // namespace acl

// A file the save leaves beside the list: storage.dat, a dot, what it
// holds (rescue, old, new), a dot and six letters or digits.
inline bool besidename(const std::string& name, const std::string& kind = "rescue")
{
    const std::string head = "storage.dat." + kind + ".";
    if (name.size() != head.size() + 6 || name.compare(0, head.size(), head) != 0)
        return false;
    for (std::size_t at = head.size(); at < name.size(); at++)
        if (std::isalnum(static_cast<unsigned char>(name[at])) == 0)
            return false;
    return true;
}

// The rescue file that the message of a list changed, or made, during the
// session names; "" when the message is another.
inline std::string keptin(const std::string& err)
{
    for (const char* how : {"changed", "was created"}) {
        const std::string said = std::string("tobrel: storage.dat ") + how +
                                 " while this session ran: the list is saved in ";
        if (err.rfind(said, 0) == 0 && err.back() == '\n') {
            std::string kept = err.substr(said.size(), err.size() - said.size() - 1);
            return besidename(kept) ? kept : "";
        }
    }
    return "";
}

// The rescue file that a message of the save names at its end, or "".
inline std::string rescuein(const std::string& err)
{
    const std::string saved = "; the list is saved in ";
    std::size_t at = err.rfind(saved);
    if (at == std::string::npos) {
        const std::string kept = ": the list is saved in ";
        at = err.rfind(kept);
        if (at == std::string::npos)
            return "";
        at += kept.size();
    } else {
        at += saved.size();
    }
    std::string name = err.substr(at, err.find('\n', at) - at);
    std::size_t slash = name.rfind('/');
    return besidename(slash == std::string::npos ? name : name.substr(slash + 1)) ? name : "";
}

// A session that adds Zed first, lets meanwhile act while it still runs,
// then leaves with X: started in dir, as user where not negative, with
// setup run in the child before it starts.
struct Drive {
    std::string dir;
    int user = -1;
    std::function<void()> setup{};
    std::function<void()> meanwhile{};
};

inline testsupport::Result addzed(const Drive& drive)
{
    testsupport::Session s(PROGRAM_PATH, drive.dir, drive.user, drive.setup);
    EXPECT_TRUE(s.wait_for(screens::choice));
    // On an empty list the position is no prompt's answer but a command
    // that does nothing.
    s.type("a");
    s.type("Zed");
    s.type("1");
    EXPECT_TRUE(s.wait_for("1) 'Zed'"));
    EXPECT_TRUE(s.wait_for(screens::choice));
    if (drive.meanwhile)
        drive.meanwhile();
    s.type("x");
    return s.finish(testsupport::scaled(std::chrono::seconds(10)));
}

inline void own(const std::string& path, int user, int group, mode_t mode)
{
    ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(user), static_cast<gid_t>(group)), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

}  // namespace dialogues
