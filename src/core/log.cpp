#include "core/log.h"

#include <cstdio>
#include <mutex>

namespace qv::log {
namespace {

std::mutex& outputMutex() {
    static std::mutex mutex;
    return mutex;
}

// Under the output lock.
std::FILE* gCopy = nullptr;
ConsoleWriter gConsoleWriter = nullptr;

void writeTo(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void writeLine(std::FILE* stream, std::string_view text) {
    std::lock_guard lock(outputMutex());
    if (gConsoleWriter == nullptr || !gConsoleWriter(stream, text)) writeTo(stream, text);
    if (gCopy != nullptr) writeTo(gCopy, text);
}

std::string_view prefix(std::string_view text, std::size_t length) { return text.substr(0, length); }

}  // namespace

void line(std::string_view text) { writeLine(stdout, text); }
void errorLine(std::string_view text) { writeLine(stderr, text); }

void copyLinesTo(std::FILE* file) {
    std::lock_guard lock(outputMutex());
    gCopy = file;
}

void writeConsolesWith(ConsoleWriter writer) {
    std::lock_guard lock(outputMutex());
    gConsoleWriter = writer;
}

std::string_view shortId(std::string_view uuid) { return prefix(uuid, 8); }
std::string_view shortDay(std::string_view dayIdentifier) { return prefix(dayIdentifier, 20); }

}  // namespace qv::log
