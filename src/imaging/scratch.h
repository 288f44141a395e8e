// Working memory for the encoding of one image: grows as needed, kept from one step to the next.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/large_buffer.h"

namespace qv::imaging {

class Scratch {
public:
    // Room for size bytes; null when the system has no memory for it.
    std::uint8_t* reserve(std::size_t size) {
        if (size > buffer_.size()) buffer_ = platform::LargeBuffer(size);
        return buffer_.data();
    }

private:
    platform::LargeBuffer buffer_;
};

}  // namespace qv::imaging
