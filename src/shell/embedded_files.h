// Files compiled into the program by the embedding step of the build: the front end and the page runtime.
#pragma once

#include <span>
#include <string_view>

namespace qv::shell {

struct EmbeddedFile {
    std::string_view path;  // relative, with "/" separators
    std::string_view bytes;
};

using EmbeddedFiles = std::span<const EmbeddedFile>;

// The built front end (or the shell's own page when no front end was built).
EmbeddedFiles frontendFiles();
// The page runtime that defines window.App and window.runtime.
EmbeddedFiles runtimeFiles();

}  // namespace qv::shell
