#include <sys/mman.h>

#include "platform/large_buffer.h"

namespace qv::platform {

void* LargeBuffer::mapPages(std::size_t length) {
    void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return base == MAP_FAILED ? nullptr : base;
}

void LargeBuffer::unmapPages(void* base, std::size_t length) { ::munmap(base, length); }

// Only advice: where transparent huge pages are off, the range works with 4 KB pages all the same.
void LargeBuffer::preferLargePages(void* start, std::size_t length) { ::madvise(start, length, MADV_HUGEPAGE); }

}  // namespace qv::platform
