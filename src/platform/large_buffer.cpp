#include "platform/large_buffer.h"

#include <utility>

namespace qv::platform {
namespace {

constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

std::size_t roundUpToLargePages(std::size_t size) { return (size + kLargePageBytes - 1) & ~(kLargePageBytes - 1); }

}  // namespace

LargeBuffer::LargeBuffer(std::size_t size) {
    if (size == 0) return;
    // Large pages need whole aligned ranges: the buffer is rounded up to whole large pages and starts at the first
    // boundary of a mapping one large page longer. The untouched rest costs address space only.
    const std::size_t largePages = roundUpToLargePages(size);
    void* mapping = mapPages(largePages + kLargePageBytes);
    if (mapping == nullptr) return;
    mapping_ = mapping;
    mappingSize_ = largePages + kLargePageBytes;
    data_ = reinterpret_cast<std::uint8_t*>(roundUpToLargePages(reinterpret_cast<std::uintptr_t>(mapping)));
    size_ = size;
    preferLargePages(data_, largePages);
}

LargeBuffer::~LargeBuffer() { release(); }

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mappingSize_(std::exchange(other.mappingSize_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
        release();
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappingSize_ = std::exchange(other.mappingSize_, 0);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void LargeBuffer::release() {
    if (mapping_ != nullptr) unmapPages(mapping_, mappingSize_);
    mapping_ = nullptr;
    mappingSize_ = 0;
    data_ = nullptr;
    size_ = 0;
}

}  // namespace qv::platform
