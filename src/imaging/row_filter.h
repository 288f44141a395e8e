// PNG row filters: applied with the choice made per row (each of the five filters is tried and the one whose output
// bytes, read as signed values, have the smallest sum of magnitudes is kept: the usual estimate of what deflates best),
// and undone as readers do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::imaging {

enum class RowFilterType : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Writes the filter type byte and then the filtered bytes: rowBytes + 1 bytes at out.
void filterRow(RowFilterType type, const std::uint8_t* row, const std::uint8_t* previous, std::size_t rowBytes,
               int bytesPerPixel, std::uint8_t* out);

// Restores a filtered row in place (rowBytes bytes, without the type byte); previous is the row above, already
// restored, or a row of zeros for the first.
void unfilterRow(RowFilterType type, std::uint8_t* row, const std::uint8_t* previous, std::size_t rowBytes,
                 int bytesPerPixel);

class AdaptiveRowFilter {
public:
    AdaptiveRowFilter(std::size_t rowBytes, int bytesPerPixel);

    // previous is the row above, or null for the first row; out receives rowBytes + 1 bytes.
    RowFilterType filter(const std::uint8_t* row, const std::uint8_t* previous, std::uint8_t* out);
    // The filtered form of a row equal to the one above: "up" and nothing but zeros, which no other filter beats.
    void repeatRowAbove(std::uint8_t* out) const;

private:
    std::size_t rowBytes_;
    int bytesPerPixel_;
    std::vector<std::uint8_t> zeroRow_;  // the row above the first
};

}  // namespace qv::imaging
