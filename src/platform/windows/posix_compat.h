// The few POSIX calls the core's file handling uses, for the MinGW build (included ahead of every source there).
// Permission bits have no meaning on Windows: files in the user's profile are private through its ACL.
#pragma once

#ifdef __cplusplus
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdlib>

// Every file the core opens is bytes (PNGs, the store's key, .env, the log): binary mode, or the C runtime turns each
// "\n" written into "\r\n" and corrupts them. The open flag every call already passes carries it, with Windows' own
// form of close-on-exec.
#undef O_CLOEXEC
#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)

// Windows folders hold no named pipes: opening a file never waits for a writer.
#define O_NONBLOCK 0

inline int fchmod(int, int) { return 0; }
inline int chmod(const wchar_t*, int) { return 0; }
// std::filesystem::path::c_str() is wide here: these open the user's own folders whatever their names hold. There are
// no forms for narrow names, which the C runtime would read in the ANSI code page.
inline int mkdir(const wchar_t* path, int) { return _wmkdir(path); }
inline int open(const wchar_t* path, int flags, int mode = 0) { return _wopen(path, flags, mode); }
inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) return 0;
    return _putenv_s(name, value);
}
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }  // an empty value removes it here
#endif
