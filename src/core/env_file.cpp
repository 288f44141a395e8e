#include "core/env_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/install_layout.h"
#include "core/log.h"
#include "core/path_text.h"
#include "platform/user_folders.h"

namespace qv {
namespace {

bool isKeyChar(char c, bool first) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    return first ? letter : letter || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

Result<std::string> parseValue(std::string_view raw, std::size_t lineNumber) {
    raw = trim(raw);
    if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) {
        const char quote = raw.front();
        const auto close = raw.find(quote, 1);
        if (close == std::string_view::npos) {
            return Error("line " + std::to_string(lineNumber) + ": unterminated quoted value");
        }
        const std::string_view rest = trim(raw.substr(close + 1));
        if (!rest.empty() && rest.front() != '#') {
            return Error("line " + std::to_string(lineNumber) + ": unexpected text after quoted value");
        }
        std::string value(raw.substr(1, close - 1));
        if (quote == '"') {
            std::string unescaped;
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
                    unescaped += '\n';
                    ++i;
                } else {
                    unescaped += value[i];
                }
            }
            value = std::move(unescaped);
        }
        return value;
    }
    const auto comment = raw.find(" #");
    return std::string(trim(raw.substr(0, comment)));
}

// What became of one candidate.
enum class Candidate { Loaded, Missing, Unusable };

// The whole file; `missing` tells a file that is not there (no warning) from one that cannot be read.
Result<std::string> readWhole(const std::filesystem::path& path, bool& missing) {
    missing = false;
    // Non-blocking: a named pipe would otherwise hold the start until something writes to it.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        missing = errno == ENOENT || errno == ENOTDIR;
        return Error(fmt::format("open {}: {}", pathText(path), std::strerror(errno)));
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return Error(fmt::format("read {}: not a regular file", pathText(path)));
    }
    std::string content;
    char buffer[4096];
    while (true) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(descriptor);
            return Error(fmt::format("read {}: {}", pathText(path), std::strerror(error)));
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return content;
}

Candidate loadFile(const std::filesystem::path& path) {
    bool missing = false;
    auto content = readWhole(path, missing);
    if (!content && missing) return Candidate::Missing;
    auto entries = content ? parseEnvText(*content) : Result<std::vector<EnvEntry>>(content.error());
    if (!entries) {
        log::out("⚠️  Skipping .env file {}: {}", pathText(path), entries.error().message());
        return Candidate::Unusable;
    }
    for (const auto& entry : *entries) {
        ::setenv(entry.key.c_str(), entry.value.c_str(), /*overwrite=*/0);
    }
    return Candidate::Loaded;
}

}  // namespace

Result<std::vector<EnvEntry>> parseEnvText(std::string_view text) {
    std::vector<EnvEntry> entries;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        if (line.substr(0, 7) == "export ") line = trim(line.substr(7));

        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            return Error("line " + std::to_string(lineNumber) + ": expected KEY=VALUE");
        }
        const std::string_view key = trim(line.substr(0, equals));
        bool validKey = !key.empty();
        for (std::size_t i = 0; validKey && i < key.size(); ++i) validKey = isKeyChar(key[i], i == 0);
        if (!validKey) return Error("line " + std::to_string(lineNumber) + ": invalid variable name");

        auto value = parseValue(line.substr(equals + 1), lineNumber);
        if (!value) return value.error();
        entries.push_back({std::string(key), std::move(*value)});
    }
    return entries;
}

std::filesystem::path appDataFolder() { return platform::appDataFolder() / "Velmora" / "QV Desktop"; }

void loadEnvFile(std::string_view programPath) {
    const std::filesystem::path appData = appDataFolder();
    std::error_code error;
    std::filesystem::create_directories(appData, error);
    if (error)
        log::out("⚠️  Failed to create app data directory: mkdir {}: {}", pathText(appData), error.message());

    const std::filesystem::path candidates[] = {
        ".env",
        appData / ".env",
        install::companyConfigFolder(pathFromText(programPath)) / ".env",
    };
    for (const auto& candidate : candidates) {
        if (loadFile(candidate) == Candidate::Loaded) {
            log::out("✅ .env file loaded from: {}", pathText(candidate));
            return;
        }
    }
    log::line("⚠️  No .env file found in standard locations");
    log::out("   📁 App Data Location: {}", pathText(appData));
    log::line("   ℹ️  Create a .env file in the App Data location with your credentials");
    log::out("   📖 See {} for setup instructions", install::configurationGuide());
    log::line("   Falling back to system environment variables");
}

}  // namespace qv
