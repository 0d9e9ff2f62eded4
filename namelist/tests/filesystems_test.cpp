// Sessions on the file systems that people keep lists on where the kernel
// has no driver of its own: vfat through fusefat and exfat through
// exfat-fuse, each on a small image mounted for the test and taken away
// again. Neither has owners or hard links, and neither can rename without
// replacing: a list is loaded, left alone, changed and made all the same.
#include "dialogues.hpp"
#include "process.hpp"
#include "screens.hpp"
#include "tempdir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dialogues;
using namespace screens;

namespace {

using testsupport::TempDir;

// A program of the system's, on PATH or in the folders of root's tools;
// "" when there is none.
std::string tool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(std::string(path != nullptr ? path : "/usr/bin:/bin") +
                              ":/usr/sbin:/sbin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        std::string candidate = folder;
        candidate += "/";
        candidate += name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

// Runs a tool to its end with nothing on its standard streams: a FUSE
// driver goes into the background once its file system is mounted and
// keeps whatever it was given open.
bool quietly(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; fd++)
            dup2(null, fd);
        (void)close_range(3, ~0U, 0);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// What a kind of file system needs, and how it is made and mounted.
struct Kind {
    const char* name;
    const char* mkfs;    // makes the file system on the image
    const char* driver;  // the FUSE driver that mounts it
    bool device;         // the driver takes a block device, not the image
};

const Kind kinds[] = {
    {"vfat through fusefat", "mkfs.vfat", "fusefat", false},
    {"exfat through exfat-fuse", "mkfs.exfat", "mount.exfat-fuse", true},
};

// Why the kind cannot be mounted here, or "" when it can.
std::string unmountable(const Kind& kind)
{
    if (geteuid() != 0)
        return "mounting needs root";
    if (access("/dev/fuse", R_OK | W_OK) != 0)
        return "no /dev/fuse";
    for (const char* needed : {kind.mkfs, kind.driver, "fusermount"})
        if (tool(needed).empty())
            return std::string(needed) +
                   " is not installed (Debian: dosfstools, exfatprogs, "
                   "fusefat, exfat-fuse)";
    return "";
}

// A small file system of the kind on an image, mounted on a folder of the
// test's while it lives; an exfat image goes on a loop device, which goes
// again with the driver that holds it.
class FuseFileSystem {
public:
    explicit FuseFileSystem(const Kind& kind)
    {
        const std::string image = images_.file("image");
        testsupport::write_file(image, "");
        if (truncate(image.c_str(), 16 << 20) != 0 || !quietly({tool(kind.mkfs), image}))
            return;
        if (!kind.device) {
            mounted_ = quietly({tool(kind.driver), "-o", "rw+", image, folder_.path()});
            return;
        }
        int loop = attach(image);
        if (loop < 0)
            return;
        const std::string device = "/dev/loop" + std::to_string(number_);
        mounted_ = quietly({tool(kind.driver), device, folder_.path()});
        // The driver holds the device now; with no holder it goes.
        close(loop);
    }
    ~FuseFileSystem()
    {
        if (mounted_ && !quietly({tool("fusermount"), "-u", folder_.path()}))
            (void)umount2(folder_.path().c_str(), MNT_DETACH);
    }
    FuseFileSystem(const FuseFileSystem&) = delete;
    FuseFileSystem& operator=(const FuseFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const TempDir& folder() const { return folder_; }

    // Leaves the folder empty for the next case.
    void clear() const
    {
        for (const auto& [name, bytes] : testsupport::regular_files(folder_.path()))
            (void)unlink(folder_.file(name).c_str());
    }

private:
    // The image on a free loop device that detaches at its last close.
    int attach(const std::string& image)
    {
        int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        number_ = control >= 0 ? ioctl(control, LOOP_CTL_GET_FREE) : -1;
        if (control >= 0)
            close(control);
        const std::string device = "/dev/loop" + std::to_string(number_);
        int loop = number_ >= 0 ? open(device.c_str(), O_RDWR | O_CLOEXEC) : -1;
        int file = open(image.c_str(), O_RDWR | O_CLOEXEC);
        loop_info64 info{};
        info.lo_flags = LO_FLAGS_AUTOCLEAR;
        bool attached = loop >= 0 && file >= 0 && ioctl(loop, LOOP_SET_FD, file) == 0;
        if (attached && ioctl(loop, LOOP_SET_STATUS64, &info) != 0) {
            (void)ioctl(loop, LOOP_CLR_FD, 0);
            attached = false;
        }
        if (file >= 0)
            close(file);
        if (!attached && loop >= 0) {
            close(loop);
            loop = -1;
        }
        return loop;
    }

    TempDir images_;
    TempDir folder_;
    int number_ = -1;
    bool mounted_ = false;
};

using Files = std::map<std::string, std::string>;

struct Session {
    const char* what;
    std::optional<std::string> stored;  // storage.dat before; none when absent
    std::string input;
    std::string out;
    std::optional<std::string> saved;  // storage.dat after; none when absent
};

}  // namespace

TEST(FuseFileSystems, AListIsLoadedKeptAndMade)
{
    const Session sessions[] = {
        {"a load, and nothing changed", "Anna\nBen\n", "x\n", screen({"Anna", "Ben"}),
         "Anna\nBen\n"},
        {"a change", "Anna\n", zedfirst,
         screen({"Anna"}) + name + position + screen({"Zed", "Anna"}), "Zed\nAnna\n"},
        {"a first list", std::nullopt, "a\nAnna\nx\n",
         screen({}) + name + "Added Anna to list" + screen({"Anna"}), "Anna\n"},
    };
    int mounted = 0;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        if (std::string reason = unmountable(kind); !reason.empty()) {
            std::printf("skipped: %s: %s\n", kind.name, reason.c_str());
            continue;
        }
        FuseFileSystem fs(kind);
        ASSERT_TRUE(fs.mounted()) << "cannot mount " << kind.name;
        mounted++;
        for (const Session& c : sessions) {
            SCOPED_TRACE(c.what);
            fs.clear();
            if (c.stored)
                testsupport::write_file(fs.folder().file("storage.dat"), *c.stored);
            testsupport::Result r = testsupport::run(
                {.program = PROGRAM_PATH, .input = c.input, .dir = fs.folder().path()});
            EXPECT_EQ(r.out, c.out) << testsupport::visible(r.out);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.files, c.saved ? only(*c.saved) : Files{});
        }
    }
    if (mounted == 0)
        GTEST_SKIP() << "no FUSE file system can be mounted here";
}
