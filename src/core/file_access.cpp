#include "core/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/path_text.h"

namespace qv {
namespace {

#ifdef _WIN32
int openDescriptor(const std::filesystem::path& path, int flags) {
    // The C runtime's _wopen: its ANSI twin would read the name in the process's code page.
    return ::_wopen(path.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
#else
int openDescriptor(const std::filesystem::path& path, int flags) {
    return ::open(path.c_str(), flags | O_CLOEXEC, 0666);
}
#endif

Error fileError(const char* operation, const std::filesystem::path& path, int error) {
    return Error(std::string(operation) + " " + pathText(path) + ": " + std::strerror(error));
}

}  // namespace

FileHandle openFile(const std::filesystem::path& path, FileMode mode) {
    const bool writing = mode == FileMode::write;
    const int descriptor = openDescriptor(path, writing ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY);
    if (descriptor < 0) return nullptr;
    // Opened by descriptor, so no mode letter of one C library ("e", "N") reaches another that rejects it.
    FileHandle file(::fdopen(descriptor, writing ? "wb" : "rb"));
    if (!file) {
        const int error = errno;
        ::close(descriptor);
        errno = error;
    }
    return file;
}

Result<std::string> readWholeFile(const std::filesystem::path& path) {
    const FileHandle file = openFile(path, FileMode::read);
    if (!file) return fileError("open", path, errno);
    std::string bytes;
    // Read in one piece when the size is known: growing the buffer chunk by chunk copied a large file several times.
    struct stat status {};
    if (::fstat(::fileno(file.get()), &status) == 0 && status.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(status.st_size));
    }
    char chunk[1 << 16];
    std::size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.append(chunk, read);
    if (std::ferror(file.get())) return fileError("read", path, errno);
    return bytes;
}

}  // namespace qv
