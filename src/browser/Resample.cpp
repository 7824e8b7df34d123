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

// Averages every block of source into one destination pixel, both at 24 bits.
// Each channel's sum is scaled by 65,535 / n and shifted down 16 bits, so the
// result always lies a little below the exact mean.
void AverageBlocks(const TBitmap& source, TBitmap& destination, const std::vector<std::int32_t>& blockWidths,
                   const std::vector<std::int32_t>& blockHeights) {
    const int width = destination.Width();
    const int height = destination.Height();
    constexpr int BytesPerPixel = 3;
    const std::ptrdiff_t sourceRowBytes = TBitmap::RowBytesFor(source.Width(), TPixelFormat::pf24bit);
    const std::ptrdiff_t destinationRowBytes = TBitmap::RowBytesFor(width, TPixelFormat::pf24bit);
    const std::uint8_t* sourceTop = source.ScanLine(0);
    std::uint8_t* destinationTop = destination.ScanLine(0);

    std::size_t usedColumns = 0;
    for (std::int32_t w : blockWidths) usedColumns += std::size_t(w);
    const std::size_t usedBytes = usedColumns * BytesPerPixel;

    // Per source column and channel, the sum over the current block rows: one
    // tight loop over whole rows that the compiler vectorises.
    std::vector<std::uint32_t> columnSums(usedBytes);

    std::ptrdiff_t sourceRow = 0;
    for (int y = 0; y < height; ++y) {
        const std::int32_t blockHeight = blockHeights[std::size_t(y)];
        std::fill(columnSums.begin(), columnSums.end(), 0u);
        for (std::int32_t r = 0; r < blockHeight; ++r, ++sourceRow) {
            const std::uint8_t* row = sourceTop - sourceRow * sourceRowBytes;
            std::uint32_t* sums = columnSums.data();
            for (std::size_t i = 0; i < usedBytes; ++i) sums[i] += row[i];
        }

        std::uint8_t* out = destinationTop - std::ptrdiff_t(y) * destinationRowBytes;
        const std::uint32_t* column = columnSums.data();
        for (int x = 0; x < width; ++x, out += 3) {
            const std::int32_t blockWidth = blockWidths[std::size_t(x)];
            const std::int64_t n = std::int64_t(blockWidth) * blockHeight;
            if (n == 0) throw platform::EZeroDivide();
            // Blocks of more than 65,535 pixels get scale 0; their (wrapped) sums
            // then do not matter.
            const std::uint32_t scale = std::uint32_t(65535 / n);
            std::uint32_t blue = 0, green = 0, red = 0;
            for (std::int32_t c = 0; c < blockWidth; ++c, column += BytesPerPixel) {
                blue += column[0];
                green += column[1];
                red += column[2];
            }
            out[0] = std::uint8_t((blue * scale) >> 16);
            out[1] = std::uint8_t((green * scale) >> 16);
            out[2] = std::uint8_t((red * scale) >> 16);
        }
    }
}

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
    const float horizontal = ResampleFactor(source.Width(), destination.Width());
    const float vertical = ResampleFactor(source.Height(), destination.Height());
    const std::vector<std::int32_t> blockWidths = ResampleBlockSizes(horizontal, destination.Width());
    const std::vector<std::int32_t> blockHeights = ResampleBlockSizes(vertical, destination.Height());

    AverageBlocks(source, destination, blockWidths, blockHeights);
    SharpenInterior(destination);
}
