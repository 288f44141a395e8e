// Memory for a whole screen's bytes, taken straight from the system and in 2 MB pages where it offers them: every
// 4 KB page costs a fault when it is first written, and on virtual machines such a fault costs more than filtering
// the page's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::platform {

class LargeBuffer {
public:
    LargeBuffer() = default;
    // Room for size bytes, zero until written; data() is null when the system refuses.
    explicit LargeBuffer(std::size_t size);
    ~LargeBuffer();
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    // What each system implements: pages mapped and unmapped, and the advice to back a range with large pages.
    static void* mapPages(std::size_t length);
    static void unmapPages(void* base, std::size_t length);
    static void preferLargePages(void* start, std::size_t length);

    void release();

    void* mapping_ = nullptr;  // what the system handed out; data_ lies within it
    std::size_t mappingSize_ = 0;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace qv::platform
