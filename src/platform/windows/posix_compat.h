// The few POSIX calls the core's file handling uses, for the MinGW build (included ahead of every source there).
// Permission bits have no meaning on Windows: files in the user's profile are private through its ACL.
#pragma once

#ifdef __cplusplus
#include <cstdlib>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC 0  // handles are not inherited by child processes unless asked for
#endif

inline int fchmod(int, int) { return 0; }
inline int mkdir(const char* path, int) { return _mkdir(path); }
inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) return 0;
    return _putenv_s(name, value);
}
#endif
