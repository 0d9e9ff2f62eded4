// A fresh directory under $TMPDIR (or /tmp), removed with all it holds.
#pragma once

#include <cstdio>
#include <map>
#include <string>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Writes bytes to a file, replacing it; throws on failure.
void write_file(const std::string& path, const std::string& bytes);

// The whole content of a file; throws when it cannot be read.
std::string read_file(const std::string& path);

bool exists(const std::string& path);

// A temporary file holding the bytes, positioned at its start, for a reader
// under test; the caller closes it. Throws when it cannot be made.
std::FILE* stream_of(const std::string& bytes);

// Every regular file directly in a directory, by name, with its bytes.
std::map<std::string, std::string> regular_files(const std::string& dir);

}  // namespace testsupport
