#include <windows.h>

#include "platform/large_buffer.h"

namespace qv::platform {

void* LargeBuffer::mapPages(std::size_t length) {
    return ::VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void LargeBuffer::unmapPages(void* base, std::size_t) { ::VirtualFree(base, 0, MEM_RELEASE); }

// Windows hands out large pages only to programs holding the lock-pages privilege: the range keeps its 4 KB pages.
void LargeBuffer::preferLargePages(void*, std::size_t) {}

}  // namespace qv::platform
