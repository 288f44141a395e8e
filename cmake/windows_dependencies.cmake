# The libraries of the Windows build, from the static prefix scripts/setup-windows fills. They carry the target
# names the Linux build gets from pkg-config, so the modules link the same names on both systems.
if(NOT EXISTS "${QV_WINDOWS_PREFIX}/lib/libsqlite3.a")
    message(FATAL_ERROR "Windows libraries missing in ${QV_WINDOWS_PREFIX}: run scripts/setup-windows")
endif()

find_package(Threads REQUIRED)
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# qv_windows_library(<target> INCLUDE <dir> LIBS <archive or system library>... [DEFINES <definition>...])
function(qv_windows_library target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "LIBS;DEFINES")
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    target_include_directories(${target} SYSTEM INTERFACE "${QV_WINDOWS_PREFIX}/include")
    target_link_libraries(${target} INTERFACE ${ARG_LIBS})
    target_compile_definitions(${target} INTERFACE ${ARG_DEFINES})
endfunction()

set(lib "${QV_WINDOWS_PREFIX}/lib")
qv_windows_library(PkgConfig::SQLITE3 LIBS "${lib}/libsqlite3.a")
qv_windows_library(PkgConfig::SODIUM LIBS "${lib}/libsodium.a" DEFINES SODIUM_STATIC)
qv_windows_library(PkgConfig::CURL LIBS "${lib}/libcurl.a" ZLIB::ZLIB ws2_32 crypt32 secur32 bcrypt advapi32
                   DEFINES CURL_STATICLIB)
qv_windows_library(PkgConfig::LIBDEFLATE LIBS "${lib}/libdeflate.a")
qv_windows_library(PNG::PNG LIBS "${lib}/libpng16.a" ZLIB::ZLIB)
# Header-only ones, copied from Debian's packages into the prefix: fmt in its header-only form.
qv_windows_library(fmt::fmt DEFINES FMT_HEADER_ONLY)
qv_windows_library(nlohmann_json::nlohmann_json)
qv_windows_library(PkgConfig::HTTPLIB LIBS ws2_32 crypt32)
# The loopback bridge's listening backlog (cpp-httplib's own is 5); on Linux the bridge raises it on its socket.
add_compile_definitions(CPPHTTPLIB_LISTEN_BACKLOG=SOMAXCONN)

# POSIX spellings the core's file handling uses; localtime_r from MinGW's own headers.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS)
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/src/platform/windows/posix_compat.h>")
# Files open in binary mode unless asked otherwise, as on POSIX: PNGs and the log must not gain carriage returns.
add_link_options(/usr/${QV_WINDOWS_HOST}/lib/binmode.o)
