#include "export/FloydSteinberg.h"

#include <algorithm>
#include <cstdlib>
#include <new>

void FloydSteinbergMapper::FreeDeleter::operator()(void* p) const { std::free(p); }

FloydSteinbergMapper::FloydSteinbergMapper(std::vector<RgbColor> table, int width)
    : table_(std::move(table)),
      width_(width),
      thisRow_(std::size_t(width + 2) * 3, 0),
      nextRow_(std::size_t(width + 2) * 3, 0) {
    for (std::size_t i = 0; i < table_.size() && i < 256; ++i)
        if (std::find(table_.begin(), table_.begin() + i, table_[i]) == table_.begin() + i)
            candidates_.push_back(std::uint8_t(i));
    // Zeroed pages come from the system untouched, so only the colours that
    // occur cost memory.
    nearestCache_.reset(static_cast<std::uint16_t*>(std::calloc(std::size_t(1) << 24, sizeof(std::uint16_t))));
    if (!nearestCache_) throw std::bad_alloc();
}

FloydSteinbergMapper::~FloydSteinbergMapper() = default;

std::uint8_t FloydSteinbergMapper::Nearest(int red, int green, int blue) {
    std::uint16_t& cached = nearestCache_[(std::size_t(red) << 16) | (std::size_t(green) << 8) | std::size_t(blue)];
    if (cached != 0) return std::uint8_t(cached - 1);
    int best = 0;
    int bestDistance = 0x7FFFFFFF;
    for (const std::uint8_t index : candidates_) {
        const RgbColor& c = table_[index];
        const int dr = red - c.Red, dg = green - c.Green, db = blue - c.Blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = index;
            if (distance == 0) break;
        }
    }
    cached = std::uint16_t(best + 1);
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
        for (int c = 0; c < 3; ++c) value[c] = std::clamp(int(p[2 - c]) + ((here[c] + 8) >> 4), 0, 255);
        const std::uint8_t index = Nearest(value[0], value[1], value[2]);
        indices[x] = index;
        const RgbColor& chosen = table_[index];
        const int error[3] = {value[0] - chosen.Red, value[1] - chosen.Green, value[2] - chosen.Blue};
        for (int c = 0; c < 3; ++c) {
            ahead[c] += error[c] * 7;
            below[c - 3 * step] += error[c] * 3;
            below[c] += error[c] * 5;
            below[c + 3 * step] += error[c];
        }
    }
    std::swap(thisRow_, nextRow_);
    std::fill(nextRow_.begin(), nextRow_.end(), 0);
    leftToRight_ = !leftToRight_;
}
