/*
 * Maps blue-green-red rows onto indices of a fixed colour table, pushing each pixel's rounding
 * error onto neighbours not yet mapped. MapRow adds the carried error, asks Nearest for an entry,
 * then spreads the difference into thisRow_ and nextRow_. Nearest searches only the candidate list
 * that CellOf builds, once per 8-step cube cell, in cellEntries_. Rows must come top to bottom,
 * one call each, because the direction flips and the error buffers rotate after every call.
 */
#include "export/FloydSteinberg.h"

#include <algorithm>

FloydSteinbergMapper::FloydSteinbergMapper(std::vector<RgbColor> table, int width)
    : table_(std::move(table)),
      cells_(std::size_t(kCellsPerSide) * kCellsPerSide * kCellsPerSide),
      width_(width),
      thisRow_(std::size_t(width + 2) * 3, 0),
      nextRow_(std::size_t(width + 2) * 3, 0) {
    // Only the first 256 entries fit a byte index; a colour repeated later is skipped, so the
    // earliest index of it wins.
    for (std::size_t i = 0; i < table_.size() && i < 256; ++i)
        if (std::find(table_.begin(), table_.begin() + i, table_[i]) == table_.begin() + i)
            distinct_.push_back(std::uint8_t(i));
}

FloydSteinbergMapper::~FloydSteinbergMapper() = default;

namespace {
int Square(int v) { return v * v; }
}  // namespace

const FloydSteinbergMapper::Cell& FloydSteinbergMapper::CellOf(int red, int green, int blue) {
    const int r = red >> kCellShift, g = green >> kCellShift, b = blue >> kCellShift;
    Cell& cell = cells_[(std::size_t(r) * kCellsPerSide + g) * kCellsPerSide + b];
    if (cell.Known) return cell;
    // An entry can be nearest somewhere in the cell only if its least distance
    // to the cell is no more than the greatest distance from the cell of the
    // entry whose greatest distance is least.
    const int low[3] = {r << kCellShift, g << kCellShift, b << kCellShift};
    const int high[3] = {low[0] + (1 << kCellShift) - 1, low[1] + (1 << kCellShift) - 1, low[2] + (1 << kCellShift) - 1};
    std::vector<int> least(distinct_.size());
    // bound ends as the smallest worst-case distance; the entry that gives it has a least distance
    // no larger than bound, so every cell keeps at least one candidate.
    int bound = 0x7FFFFFFF;
    for (std::size_t i = 0; i < distinct_.size(); ++i) {
        const RgbColor& c = table_[distinct_[i]];
        const int value[3] = {c.Red, c.Green, c.Blue};
        int nearest = 0, farthest = 0;
        for (int k = 0; k < 3; ++k) {
            if (value[k] < low[k]) nearest += Square(low[k] - value[k]);
            else if (value[k] > high[k]) nearest += Square(value[k] - high[k]);
            farthest += std::max(Square(value[k] - low[k]), Square(value[k] - high[k]));
        }
        least[i] = nearest;
        bound = std::min(bound, farthest);
    }
    // Candidates are appended to one shared list and never removed, so First and Count stay valid;
    // a cell holds at most 256, which fits Count.
    cell.First = std::uint32_t(cellEntries_.size());
    for (std::size_t i = 0; i < distinct_.size(); ++i)
        if (least[i] <= bound) cellEntries_.push_back(distinct_[i]);
    cell.Count = std::uint16_t(cellEntries_.size() - cell.First);
    cell.Known = true;
    return cell;
}

std::uint8_t FloydSteinbergMapper::Nearest(int red, int green, int blue) {
    const Cell& cell = CellOf(red, green, blue);
    const std::uint8_t* entries = cellEntries_.data() + cell.First;
    int best = entries[0];
    int bestDistance = 0x7FFFFFFF;
    for (int i = 0; i < cell.Count; ++i) {
        const RgbColor& c = table_[entries[i]];
        const int distance = Square(red - c.Red) + Square(green - c.Green) + Square(blue - c.Blue);
        // Strict less-than, over candidates in ascending table order, keeps the first of equally
        // near entries.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = entries[i];
        }
    }
    return std::uint8_t(best);
}

void FloydSteinbergMapper::MapRow(const std::uint8_t* pixels, int bytesPerPixel, std::uint8_t* indices) {
    const int step = leftToRight_ ? 1 : -1;
    int x = leftToRight_ ? 0 : width_ - 1;
    for (int n = 0; n < width_; ++n, x += step) {
        const std::uint8_t* p = pixels + std::size_t(x) * bytesPerPixel;
        int* here = &thisRow_[std::size_t(x + 1) * 3];
        int* ahead = here + 3 * step;
        int* below = &nextRow_[std::size_t(x + 1) * 3];
        // Channels in red, green, blue order; the pixel holds them reversed.
        int value[3];
        // Carried error is in sixteenths and rounded: 40 gives (40 + 8) >> 4 = 3, so a red of 100
        // becomes 103.
        for (int c = 0; c < 3; ++c) value[c] = std::clamp(int(p[2 - c]) + ((here[c] + 8) >> 4), 0, 255);
        const std::uint8_t index = Nearest(value[0], value[1], value[2]);
        indices[x] = index;
        const RgbColor& chosen = table_[index];
        const int error[3] = {value[0] - chosen.Red, value[1] - chosen.Green, value[2] - chosen.Blue};
        // Weights of 7, 3, 5 and 1 sixteenths go ahead in this row, then behind, under and ahead
        // in the next; the spare pixel at each end takes what falls off the row.
        for (int c = 0; c < 3; ++c) {
            ahead[c] += error[c] * 7;
            below[c - 3 * step] += error[c] * 3;
            below[c] += error[c] * 5;
            below[c + 3 * step] += error[c];
        }
    }
    // The next row's errors become current and the old buffer is zeroed, so no error reaches two
    // rows down.
    std::swap(thisRow_, nextRow_);
    std::fill(nextRow_.begin(), nextRow_.end(), 0);
    leftToRight_ = !leftToRight_;
}
