/*
 * Makes directories that remove themselves, and moves whole byte strings in and out of files.
 * Failing to make, read or write something throws, while the removal swallows its errors, since a
 * destructor must not throw. Listing a directory goes through read_file, so one unreadable regular
 * file fails the whole listing.
 */
#include "tempdir.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>

namespace testsupport {

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/chainwork-test.XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable buffer with its own ending zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    path_ = name.data();
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // A test may have taken write permission away; give it back so the
    // removal cannot fail half way.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may reach the file only at the close, so a full disk may show only in the
    // check after it.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    // An empty file makes this insertion fail, which leaves bytes empty, the right result.
    bytes << in.rdbuf();
    return bytes.str();
}

bool exists(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a link that leads nowhere still exists.
    return lstat(path.c_str(), &st) == 0;
}

std::map<std::string, std::string> regular_files(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // A link is followed; one that leads nowhere, or round in a loop,
        // names no regular file.
        std::error_code unresolved;
        if (entry.is_regular_file(unresolved))
            files[entry.path().filename().string()] = read_file(entry.path().string());
    }
    return files;
}

std::FILE* stream_of(const std::string& bytes)
{
    std::FILE* file = std::tmpfile();
    if (file == nullptr)
        throw std::runtime_error("tmpfile: " + std::string(std::strerror(errno)));
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        (void)std::fclose(file);
        throw std::runtime_error("cannot write the test's input");
    }
    // A stream must be repositioned between writing and reading; without this the reader would
    // start at the end.
    std::rewind(file);
    return file;
}

}  // namespace testsupport
