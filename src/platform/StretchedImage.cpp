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

}  // namespace

QImage StretchedRegion(const QImage& memory, QSize target, QRect region) {
    region &= QRect(QPoint(0, 0), target);
    if (memory.isNull() || region.isEmpty()) return QImage();
    const int bytesPerPixel = memory.depth() / 8;
    const int sourceWidth = memory.width(), sourceHeight = memory.height();
    const std::vector<Span> columns = Spans(sourceWidth, target.width(), region.left(), region.right() + 1);
    const std::vector<Span> rows = Spans(sourceHeight, target.height(), region.top(), region.bottom() + 1);

    QImage result(region.size(), QImage::Format_RGB32);
    const std::size_t width = columns.size();
    std::vector<std::uint64_t> sums(width * 3);
    const std::uint8_t* bits = memory.constBits();
    const qsizetype stride = memory.bytesPerLine();

    for (std::size_t y = 0; y < rows.size(); ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int sy = rows[y].First; sy < rows[y].Last; ++sy) {
            // Row sy counted from the top lies (height - 1 - sy) rows above the memory's start.
            const std::uint8_t* line = bits + (sourceHeight - 1 - sy) * stride;
            std::uint64_t* sum = sums.data();
            for (const Span& column : columns) {
                std::uint64_t b = 0, g = 0, r = 0;
                for (const std::uint8_t* p = line + column.First * bytesPerPixel;
                     p < line + column.Last * bytesPerPixel; p += bytesPerPixel) {
                    b += p[0];
                    g += p[1];
                    r += p[2];
                }
                sum[0] += b;
                sum[1] += g;
                sum[2] += r;
                sum += 3;
            }
        }
        const std::uint64_t rowCount = std::uint64_t(rows[y].Last - rows[y].First);
        auto* out = reinterpret_cast<std::uint32_t*>(result.scanLine(int(y)));
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint64_t count = rowCount * std::uint64_t(columns[x].Last - columns[x].First);
            const std::uint64_t half = count / 2;
            const std::uint32_t b = std::uint32_t((sums[3 * x] + half) / count);
            const std::uint32_t g = std::uint32_t((sums[3 * x + 1] + half) / count);
            const std::uint32_t r = std::uint32_t((sums[3 * x + 2] + half) / count);
            out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    return result;
}

}  // namespace platform
