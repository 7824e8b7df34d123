#include "browser/Resample.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/Errors.h"
#include "platform/ExtendedMath.h"

using platform::Extended;
using platform::TBitmap;
using platform::TPixelFormat;

float ResampleFactor(int sourceSize, int destinationSize) {
    // A zero size gives no factor; never an infinite one.
    if (sourceSize == 0 || destinationSize == 0) throw platform::EZeroDivide();
    const Extended shrink = Extended(destinationSize) / Extended(sourceSize);
    return static_cast<float>(Extended(1) / shrink);
}

std::vector<std::int32_t> ResampleBlockSizes(float factor, int count) {
    // k * factor is exact in extended precision: k has at most 31 significant
    // bits and the factor 24.
    auto boundary = [factor](int k) { return static_cast<std::int64_t>(Extended(k) * Extended(factor)); };
    std::vector<std::int32_t> sizes(std::size_t(count > 0 ? count : 0));
    std::int64_t start = 0;
    for (int k = 0; k < count; ++k) {
        const std::int64_t end = boundary(k + 1);
        sizes[std::size_t(k)] = static_cast<std::int32_t>(end - start);
        start = end;
    }
    return sizes;
}

namespace {

// Averages every block of a source that arrives a row at a time into one pixel
// of a 24-bit destination. Each channel's sum is scaled by 65,535 / n and shifted
// down 16 bits, so the result always lies a little below the exact mean. The
// rows of a block may come top first or bottom first: a sum does not depend on
// the order of its terms.
class BlockAverager {
public:
    BlockAverager(int sourceWidth, int sourceHeight, int bytesPerPixel, TBitmap& destination)
        : destination_(destination), bytesPerPixel_(bytesPerPixel) {
        const float horizontal = ResampleFactor(sourceWidth, destination.Width());
        const float vertical = ResampleFactor(sourceHeight, destination.Height());
        blockWidths_ = ResampleBlockSizes(horizontal, destination.Width());
        blockHeights_ = ResampleBlockSizes(vertical, destination.Height());
        // An empty block has no mean: fail before any destination pixel is written.
        // Only a factor below 1 makes one, and then the first block is empty.
        const auto hasEmpty = [](const std::vector<std::int32_t>& sizes) {
            return std::find(sizes.begin(), sizes.end(), 0) != sizes.end();
        };
        if (hasEmpty(blockWidths_) || hasEmpty(blockHeights_)) throw platform::EZeroDivide();
        std::size_t usedColumns = 0;
        for (std::int32_t w : blockWidths_) usedColumns += std::size_t(w);
        usedBytes_ = usedColumns * std::size_t(bytesPerPixel);
        // The destination row of every source row; the rows past the last block are never read.
        blockOfRow_.assign(std::size_t(sourceHeight), -1);
        std::size_t row = 0;
        for (int y = 0; y < destination.Height(); ++y)
            for (std::int32_t r = 0; r < blockHeights_[std::size_t(y)] && row < blockOfRow_.size(); ++r)
                blockOfRow_[row++] = y;
        partialSums_.assign(usedBytes_, 0);
        columnSums_.assign(usedBytes_, 0);
    }

    // Adds source row y (0 the top). The rows of one block come one after another.
    void AddRow(int y, const std::uint8_t* pixels) {
        const int block = blockOfRow_[std::size_t(y)];
        if (block < 0) return;
        if (block != block_) {
            Finish();
            block_ = block;
        }
        if (partialRows_ == kPartialRows) FoldPartialSums();
        AddBytes(partialSums_.data(), pixels, usedBytes_);
        ++partialRows_;
    }

    // Writes the block row whose rows came last.
    void Finish() {
        if (block_ < 0) return;
        FoldPartialSums();
        const std::int32_t blockHeight = blockHeights_[std::size_t(block_)];
        std::uint8_t* out = destination_.ScanLine(block_);
        const std::uint32_t* column = columnSums_.data();
        for (std::int32_t blockWidth : blockWidths_) {
            const std::int64_t n = std::int64_t(blockWidth) * blockHeight;
            // Blocks of more than 65,535 pixels get scale 0; their (wrapped) sums
            // then do not matter.
            const std::uint32_t scale = std::uint32_t(65535 / n);
            std::uint32_t blue = 0, green = 0, red = 0;
            for (std::int32_t c = 0; c < blockWidth; ++c, column += bytesPerPixel_) {
                blue += column[0];
                green += column[1];
                red += column[2];
            }
            out[0] = std::uint8_t((blue * scale) >> 16);
            out[1] = std::uint8_t((green * scale) >> 16);
            out[2] = std::uint8_t((red * scale) >> 16);
            out += 3;
        }
        std::fill(columnSums_.begin(), columnSums_.end(), 0u);
        block_ = -1;
    }

private:
    // 257 rows of bytes add up to at most 65,535: the 16-bit sums take that many.
    static constexpr int kPartialRows = 257;

    // The inner loop of the whole reduction, over every byte of the page: twice
    // as many 16-bit sums as 32-bit ones fit a vector, and they stay in the
    // first-level cache.
    __attribute__((target_clones("avx2", "default"))) static void AddBytes(std::uint16_t* sums,
                                                                           const std::uint8_t* bytes,
                                                                           std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) sums[i] = std::uint16_t(sums[i] + bytes[i]);
    }

    void FoldPartialSums() {
        for (std::size_t i = 0; i < usedBytes_; ++i) columnSums_[i] += partialSums_[i];
        std::fill(partialSums_.begin(), partialSums_.end(), std::uint16_t(0));
        partialRows_ = 0;
    }

    TBitmap& destination_;
    const int bytesPerPixel_;
    std::vector<std::int32_t> blockWidths_, blockHeights_;
    std::vector<int> blockOfRow_;
    std::size_t usedBytes_ = 0;
    // Per source column and channel, the sum over the block's rows so far: the
    // latest rows in 16 bits, the earlier ones folded into 32 bits.
    std::vector<std::uint16_t> partialSums_;
    int partialRows_ = 0;
    std::vector<std::uint32_t> columnSums_;
    int block_ = -1;
};

// Sharpens the interior in place with the diagonal kernel
// -1 0 -1 / 0 12 0 / -1 0 -1, divided by 8. Row y - 1 already holds sharpened
// values when row y is computed; the outermost rows and columns stay as they are.
void SharpenInterior(TBitmap& bitmap) {
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    if (height < 3 || width < 3) return;
    std::uint8_t* top = bitmap.ScanLine(0);
    const std::ptrdiff_t rowStep = top - bitmap.ScanLine(1);
    for (int y = 1; y < height - 1; ++y) {
        std::uint8_t* row = top - std::ptrdiff_t(y) * rowStep;
        const std::uint8_t* above = row + rowStep;
        const std::uint8_t* below = row - rowStep;
        for (int i = 3; i < (width - 1) * 3; ++i) {
            const int diagonals = above[i - 3] + above[i + 3] + below[i - 3] + below[i + 3];
            int value = (12 * row[i] - diagonals) / 8;
            if (value < 0) value = 0;
            if (value > 255) value = 255;
            row[i] = std::uint8_t(value);
        }
    }
}

}  // namespace

void ResampleBitmap(TBitmap& source, TBitmap& destination) {
    source.SetPixelFormat(TPixelFormat::pf24bit);
    destination.SetPixelFormat(TPixelFormat::pf24bit);
    BlockAverager averager(source.Width(), source.Height(), 3, destination);
    for (int y = 0; y < source.Height(); ++y) averager.AddRow(y, source.ScanLine(y));
    averager.Finish();
    SharpenInterior(destination);
}

void ResamplePageFile(const platform::BitmapFileReader& page, TBitmap& destination,
                      platform::BitmapReadBuffer& buffer) {
    destination.SetPixelFormat(TPixelFormat::pf24bit);
    BlockAverager averager(page.Width(), page.Height(), page.PixelFormat() == TPixelFormat::pf32bit ? 4 : 3,
                           destination);
    const int rowsPerRead = std::max<int>(1, int(buffer.Size() / page.RowBytes()));
    std::uint8_t* rows = buffer.Data(std::size_t(rowsPerRead) * page.RowBytes());
    for (int first = 0; first < page.Height(); first += rowsPerRead) {
        const int count = std::min(rowsPerRead, page.Height() - first);
        page.ReadRows(first, count, rows);
        for (int i = 0; i < count; ++i)
            averager.AddRow(page.ImageRow(first + i), rows + std::size_t(i) * page.RowBytes());
    }
    averager.Finish();
    SharpenInterior(destination);
}
