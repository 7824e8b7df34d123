#include "platform/StretchedImage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform {

namespace {

// The source pixels [First, Last) that one target pixel takes its colour from.
struct Span {
    int First;
    int Last;
};

// Maps target pixels [from, to) of a side stretched from source to target.
std::vector<Span> Spans(int source, int target, int from, int to) {
    std::vector<Span> spans;
    spans.reserve(std::size_t(to - from));
    const std::int64_t s = source, t = target;
    for (std::int64_t i = from; i < to; ++i) {
        int first = int(i * s / t);
        int last = int((i + 1) * s / t);
        if (last <= first) {
            // Drawn larger: the source pixel under the target pixel's centre.
            first = int(std::min<std::int64_t>((2 * i + 1) * s / (2 * t), s - 1));
            last = first + 1;
        }
        spans.push_back({first, last});
    }
    return spans;
}

// Rows added up at a time: 257 x 255 = 65,535, the largest 16-bit sum.
constexpr int RowsPerBatch = 257;

}  // namespace

void DrawStretched(const QImage& memory, QSize target, QRect region, const DrawBand& draw) {
    constexpr int BandHeight = 16;
    region &= QRect(QPoint(0, 0), target);
    if (memory.isNull() || region.isEmpty()) return;
    const int bytesPerPixel = memory.depth() / 8;
    const int sourceHeight = memory.height();
    const std::vector<Span> columns = Spans(memory.width(), target.width(), region.left(), region.right() + 1);
    const std::vector<Span> rows = Spans(sourceHeight, target.height(), region.top(), region.bottom() + 1);
    const int firstColumn = columns.front().First;
    const std::size_t sourceBytes = std::size_t(columns.back().Last - firstColumn) * bytesPerPixel;
    const std::size_t width = columns.size();
    const std::uint8_t* bits = memory.constBits();
    const qsizetype stride = memory.bytesPerLine();
    // Row sy counted from the top lies (height - 1 - sy) rows above the memory's start.
    auto line = [&](int sy) { return bits + (sourceHeight - 1 - sy) * stride + firstColumn * bytesPerPixel; };

    QImage band(int(width), std::min(BandHeight, region.height()), QImage::Format_RGB32);
    std::vector<std::uint16_t> columnSums(sourceBytes);  // each byte of the source columns, summed down
    std::vector<std::uint64_t> sums(width * 3);           // blue, green, red of each target pixel
    std::vector<double> columnScales(width);
    for (std::size_t x = 0; x < width; ++x) columnScales[x] = 1.0 / (columns[x].Last - columns[x].First);

    for (int bandTop = 0; bandTop < int(rows.size()); bandTop += band.height()) {
        const int bandRows = std::min(band.height(), int(rows.size()) - bandTop);
        for (int row = 0; row < bandRows; ++row) {
            const Span& span = rows[std::size_t(bandTop + row)];
            std::fill(sums.begin(), sums.end(), 0);
            for (int batch = span.First; batch < span.Last; batch += RowsPerBatch) {
                // Down the rows: a plain byte-wise sum that the compiler vectorises.
                std::uint16_t* sum = columnSums.data();
                const std::uint8_t* first = line(batch);
                for (std::size_t i = 0; i < sourceBytes; ++i) sum[i] = first[i];
                for (int sy = batch + 1; sy < std::min(span.Last, batch + RowsPerBatch); ++sy) {
                    const std::uint8_t* next = line(sy);
                    for (std::size_t i = 0; i < sourceBytes; ++i) sum[i] = std::uint16_t(sum[i] + next[i]);
                }
                // Across each target pixel's columns.
                for (std::size_t x = 0; x < width; ++x) {
                    const std::uint16_t* p = sum + std::size_t(columns[x].First - firstColumn) * bytesPerPixel;
                    const std::uint16_t* end = p + std::size_t(columns[x].Last - columns[x].First) * bytesPerPixel;
                    std::uint64_t b = 0, g = 0, r = 0;
                    for (; p < end; p += bytesPerPixel) {
                        b += p[0];
                        g += p[1];
                        r += p[2];
                    }
                    sums[3 * x] += b;
                    sums[3 * x + 1] += g;
                    sums[3 * x + 2] += r;
                }
            }
            const double rowScale = 1.0 / (span.Last - span.First);
            auto* out = reinterpret_cast<std::uint32_t*>(band.scanLine(row));
            for (std::size_t x = 0; x < width; ++x) {
                const double scale = rowScale * columnScales[x];
                // The sums fit a signed 64-bit integer, whose conversion is the cheaper one.
                const auto average = [&](std::uint64_t sum) {
                    return std::uint32_t(double(std::int64_t(sum)) * scale + 0.5);
                };
                out[x] = 0xFF000000u | (average(sums[3 * x + 2]) << 16) | (average(sums[3 * x + 1]) << 8) |
                         average(sums[3 * x]);
            }
        }
        // The last band may be shorter: a view of its first rows, not a copy.
        const QImage pixels =
            bandRows == band.height()
                ? band
                : QImage(band.constBits(), band.width(), bandRows, band.bytesPerLine(), band.format());
        draw(QRect(region.left(), region.top() + bandTop, int(width), bandRows), pixels);
    }
}

}  // namespace platform
