# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (posix threads, which std::thread and std::mutex need).
# Libraries come from the prefix scripts/setup-windows fills; nothing is taken from the build machine's own system.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QV_WINDOWS_HOST x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${QV_WINDOWS_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV_WINDOWS_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${QV_WINDOWS_HOST}-windres)

get_filename_component(QV_WINDOWS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps/prefix" ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH /usr/${QV_WINDOWS_HOST} ${QV_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the prefix's own .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${QV_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# One self-contained executable: the C and C++ runtimes and winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run under Wine.
# Debian's wine64 package puts its loader under /usr/lib/wine.
find_program(QV_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(QV_WINE)
    # Quiet: Wine's own fixme and diagnostic lines would bury the output of build tools and tests.
    set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all ${QV_WINE})
endif()
