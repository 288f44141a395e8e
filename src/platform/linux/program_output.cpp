// On Linux the program's standard output is the terminal's or the session journal's: nothing to attach or copy.
#include "platform/program_output.h"

namespace qv::platform {

void attachStartingConsole() {}
void keepOutputIn(const std::filesystem::path&) {}

}  // namespace qv::platform
