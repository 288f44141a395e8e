// Where the installed program and the files that go with it live, as the package lays them out; the build sets the
// paths (empty where a system has no such place).
#pragma once

#include <filesystem>
#include <string_view>

namespace qv::install {

// The setup guide the start-up lines and the help text point to.
std::string_view configurationGuide();

// The folder whose .env the search tries last: for the installed program the company's configuration folder, which
// the administrator fills and keeps from other users; for any other copy (a build folder, a program copied
// elsewhere) the folder of the program file itself.
std::filesystem::path companyConfigFolder(const std::filesystem::path& programFile);

}  // namespace qv::install
