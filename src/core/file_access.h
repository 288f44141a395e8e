// Files opened by path the same way on every system: bytes as they are (binary mode), never inherited by programs
// the process starts, and on Windows by their wide names, so that a folder named in any script opens whatever the
// ANSI code page is.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/error.h"

namespace qv {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

enum class FileMode {
    read,
    write,  // created, or emptied when it exists
};

// Empty with errno set when the file cannot be opened.
FileHandle openFile(const std::filesystem::path& path, FileMode mode);

// The whole content; the error names the file and what failed.
Result<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace qv
