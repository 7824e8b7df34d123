#pragma once
// Floyd–Steinberg error diffusion onto a colour table, in serpentine order.
#include <cstdint>
#include <vector>

#include "export/OctreeQuantizer.h"

class FloydSteinbergMapper {
public:
    // The table (at least one entry) may hold a colour more than once; the
    // first of them is taken.
    FloydSteinbergMapper(std::vector<RgbColor> table, int width);
    ~FloydSteinbergMapper();

    // Maps the next row, rows coming from the top: the first row left to right,
    // each next one in the other direction. pixels are blue, green, red (and a
    // fourth byte when bytesPerPixel is 4); indices gets one table index a pixel.
    void MapRow(const std::uint8_t* pixels, int bytesPerPixel, std::uint8_t* indices);

    // The first table entry nearest to the colour in RGB space.
    std::uint8_t Nearest(int red, int green, int blue);

private:
    // The colour cube cut into cells of 8 x 8 x 8; each cell keeps, once first
    // needed, the table entries that can be nearest to some colour inside it.
    static constexpr int kCellShift = 3;
    static constexpr int kCellsPerSide = 256 >> kCellShift;
    struct Cell {
        std::uint32_t First = 0;
        std::uint16_t Count = 0;
        bool Known = false;
    };
    const Cell& CellOf(int red, int green, int blue);

    std::vector<RgbColor> table_;
    std::vector<std::uint8_t> distinct_;  // the first index of every distinct colour
    std::vector<Cell> cells_;
    std::vector<std::uint8_t> cellEntries_;
    int width_;
    bool leftToRight_ = true;
    // Errors in sixteenths, three channels a pixel, one spare pixel at each end.
    std::vector<int> thisRow_, nextRow_;
};
