#include "platform/StretchedImage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A target pixel's channel is the mean of the n = rows x columns source values
// it covers: their sum times (1 / rows) x (1 / columns) in double precision,
// plus one half, truncated.
double Scale(int rows, int columns) { return (1.0 / rows) * (1.0 / columns); }
std::uint32_t Average(std::uint64_t sum, double scale) {
    // The sums fit a signed 64-bit integer, whose conversion is the cheaper one.
    return std::uint32_t(double(std::int64_t(sum)) * scale + 0.5);
}

// Every byte of the source columns, summed down count rows (at most
// RowsPerBatch): a plain byte-wise sum that the compiler vectorises.
__attribute__((target_clones("avx2", "default"))) void SumRows(std::uint16_t* sums, const std::uint8_t* const* rows,
                                                                int count, std::size_t bytes) {
    const std::uint8_t* first = rows[0];
    for (std::size_t i = 0; i < bytes; ++i) sums[i] = first[i];
    for (int r = 1; r < count; ++r) {
        const std::uint8_t* next = rows[r];
        for (std::size_t i = 0; i < bytes; ++i) sums[i] = std::uint16_t(sums[i] + next[i]);
    }
}

// The averages of every possible sum of a block of rows x columns pixels, for
// blocks of up to 257 pixels (whose sums fit 16 bits): a look-up in place of a
// conversion, a multiplication and a conversion back.
class AverageTables {
public:
    static constexpr int LargestBlock = 257;

    const std::uint8_t* Table(int rows, int columns) {
        for (const Entry& entry : entries_)
            if (entry.Rows == rows && entry.Columns == columns) return entry.Averages.data();
        Entry& entry = entries_.emplace_back();
        entry.Rows = rows;
        entry.Columns = columns;
        const double scale = Scale(rows, columns);
        entry.Averages.resize(std::size_t(255 * rows * columns + 1));
        for (std::size_t sum = 0; sum < entry.Averages.size(); ++sum)
            entry.Averages[sum] = std::uint8_t(Average(sum, scale));
        return entry.Averages.data();
    }

private:
    struct Entry {
        int Rows = 0, Columns = 0;
        std::vector<std::uint8_t> Averages;
    };
    std::vector<Entry> entries_;
};

#if defined(__SSE2__)
// A 32-bit picture drawn at more than half its size, or larger: every target
// pixel covers one or two source rows and one or two source columns. Its scale
// is then 1, 1/2 or 1/4, each exact in double precision, so its average is its
// sum plus half its pixel count, shifted. A pixel of one column is read as that
// column taken twice, which the scale of two columns (exactly half of one
// column's) turns into the same average. So every pixel is read the same way,
// four at a time: no branch, no table, no conversion.
struct HalvingColumns {
    std::vector<std::uint32_t> First, Second;  // byte offsets of each target pixel's columns

    static bool Fits(int bytesPerPixel, int widestBlock, int spanRows) {
        return bytesPerPixel == 4 && widestBlock <= 2 && spanRows <= 2;
    }
};

__m128i FourPixels(const std::uint8_t* row, const std::uint32_t* offsets) {
    std::uint32_t p[4];
    for (int i = 0; i < 4; ++i) std::memcpy(&p[i], row + offsets[i], 4);
    return _mm_setr_epi32(int(p[0]), int(p[1]), int(p[2]), int(p[3]));
}

// One source row: (a + b + 1) / 2 of each channel of the two columns.
void HalveRow(const std::uint8_t* row, const HalvingColumns& columns, std::uint32_t* out) {
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    const std::size_t count = columns.First.size();
    std::size_t x = 0;
    for (; x + 4 <= count; x += 4) {
        const __m128i a = FourPixels(row, &columns.First[x]), b = FourPixels(row, &columns.Second[x]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(_mm_avg_epu8(a, b), opaque));
    }
    for (; x < count; ++x) {
        const std::uint8_t* a = row + columns.First[x];
        const std::uint8_t* b = row + columns.Second[x];
        std::uint32_t pixel = 0xFF000000u;
        for (int c = 0; c < 3; ++c) pixel |= std::uint32_t((a[c] + b[c] + 1) >> 1) << (8 * c);
        out[x] = pixel;
    }
}

// Two source rows: (a + b + c + d + 2) / 4 of each channel of the two columns.
void QuarterRows(const std::uint8_t* top, const std::uint8_t* bottom, const HalvingColumns& columns,
                 std::uint32_t* out) {
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    const std::size_t count = columns.First.size();
    std::size_t x = 0;
    for (; x + 4 <= count; x += 4) {
        const __m128i pixels[4] = {FourPixels(top, &columns.First[x]), FourPixels(top, &columns.Second[x]),
                                   FourPixels(bottom, &columns.First[x]), FourPixels(bottom, &columns.Second[x])};
        __m128i low = two, high = two;
        for (const __m128i& p : pixels) {
            low = _mm_add_epi16(low, _mm_unpacklo_epi8(p, zero));
            high = _mm_add_epi16(high, _mm_unpackhi_epi8(p, zero));
        }
        const __m128i averages = _mm_packus_epi16(_mm_srli_epi16(low, 2), _mm_srli_epi16(high, 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(averages, opaque));
    }
    for (; x < count; ++x) {
        std::uint32_t pixel = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            const unsigned sum = top[columns.First[x] + c] + top[columns.Second[x] + c] +
                                 bottom[columns.First[x] + c] + bottom[columns.Second[x] + c];
            pixel |= std::uint32_t((sum + 2) >> 2) << (8 * c);
        }
        out[x] = pixel;
    }
}
#endif

}  // namespace

void DrawStretched(const QImage& memory, QSize target, QRect region, QImage& into, QPoint at) {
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

    // Made when first needed: each byte of the source columns summed down, the
    // blue, green and red of each target pixel, the rows being summed.
    std::vector<std::uint16_t> columnSums;
    std::vector<std::uint64_t> sums;
    std::vector<const std::uint8_t*> sourceRows;

    int widestBlock = 0, narrowestBlock = memory.width();
    for (const Span& column : columns) {
        widestBlock = std::max(widestBlock, column.Last - column.First);
        narrowestBlock = std::min(narrowestBlock, column.Last - column.First);
    }
#if defined(__SSE2__)
    HalvingColumns halving;
    if (HalvingColumns::Fits(bytesPerPixel, widestBlock, 1)) {
        for (const Span& column : columns) {
            const auto first = std::uint32_t((column.First - firstColumn) * 4);
            halving.First.push_back(first);
            halving.Second.push_back(column.Last - column.First == 2 ? first + 4 : first);
        }
    }
#endif
    AverageTables tables;

    for (int row = 0; row < int(rows.size()); ++row) {
        const Span& span = rows[std::size_t(row)];
        const int spanRows = span.Last - span.First;
        auto* out = reinterpret_cast<std::uint32_t*>(into.scanLine(at.y() + row)) + at.x();
#if defined(__SSE2__)
        if (HalvingColumns::Fits(bytesPerPixel, widestBlock, spanRows)) {
            if (spanRows == 1)
                HalveRow(line(span.First), halving, out);
            else
                QuarterRows(line(span.First), line(span.First + 1), halving, out);
            continue;
        }
#endif
        // Room past the last block for the masked column read beyond it.
        columnSums.resize(sourceBytes + 4);
        sourceRows.resize(RowsPerBatch);
        if (spanRows * widestBlock <= AverageTables::LargestBlock) {
            // Blocks small enough that their sums fit 16 bits: read straight
            // from the column sums, averaged through tables.
            for (int sy = span.First; sy < span.Last; ++sy) sourceRows[std::size_t(sy - span.First)] = line(sy);
            SumRows(columnSums.data(), sourceRows.data(), spanRows, sourceBytes);
            const std::uint8_t* averages[AverageTables::LargestBlock + 1] = {};
            if (bytesPerPixel == 4 && widestBlock - narrowestBlock <= 1) {
                // Every block is n or n + 1 columns wide. A pixel's four sums
                // are added as one 64-bit word (no sum of a block exceeds 16
                // bits, so none carries into the next); the first n columns in
                // a loop of the same length for every pixel, the last one, where
                // there is one, through a mask: no branch whose way changes from
                // pixel to pixel.
                for (int count = narrowestBlock; count <= widestBlock; ++count)
                    averages[count] = tables.Table(spanRows, count);
                for (std::size_t x = 0; x < width; ++x) {
                    const int count = columns[x].Last - columns[x].First;
                    const std::uint16_t* p = columnSums.data() + std::size_t(columns[x].First - firstColumn) * 4;
                    std::uint64_t sum = 0, word;
                    for (int c = 0; c < narrowestBlock; ++c, p += 4) {
                        std::memcpy(&word, p, sizeof word);
                        sum += word;
                    }
                    if (widestBlock > narrowestBlock) {
                        // A block of n reads the column after it too, masked
                        // off; the sums have room for it past the last block.
                        std::memcpy(&word, p, sizeof word);
                        sum += word & (std::uint64_t(0) - std::uint64_t(count - narrowestBlock));
                    }
                    const std::uint8_t* average = averages[count];
                    out[x] = 0xFF000000u | (std::uint32_t(average[(sum >> 32) & 0xFFFF]) << 16) |
                             (std::uint32_t(average[(sum >> 16) & 0xFFFF]) << 8) | average[sum & 0xFFFF];
                }
                continue;
            }
            for (std::size_t x = 0; x < width; ++x) {
                const int count = columns[x].Last - columns[x].First;
                if (!averages[count]) averages[count] = tables.Table(spanRows, count);
                const std::uint16_t* p =
                    columnSums.data() + std::size_t(columns[x].First - firstColumn) * bytesPerPixel;
                std::uint32_t b = 0, g = 0, r = 0;
                for (int c = 0; c < count; ++c, p += bytesPerPixel) {
                    b += p[0];
                    g += p[1];
                    r += p[2];
                }
                out[x] = 0xFF000000u | (std::uint32_t(averages[count][r]) << 16) |
                         (std::uint32_t(averages[count][g]) << 8) | averages[count][b];
            }
            continue;
        }
        sums.assign(width * 3, 0);
        for (int batch = span.First; batch < span.Last; batch += RowsPerBatch) {
            const int batchRows = std::min(span.Last, batch + RowsPerBatch) - batch;
            for (int sy = batch; sy < batch + batchRows; ++sy) sourceRows[std::size_t(sy - batch)] = line(sy);
            SumRows(columnSums.data(), sourceRows.data(), batchRows, sourceBytes);
            // Across each target pixel's columns.
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint16_t* p =
                    columnSums.data() + std::size_t(columns[x].First - firstColumn) * bytesPerPixel;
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
        for (std::size_t x = 0; x < width; ++x) {
            const double scale = Scale(spanRows, columns[x].Last - columns[x].First);
            out[x] = 0xFF000000u | (Average(sums[3 * x + 2], scale) << 16) |
                     (Average(sums[3 * x + 1], scale) << 8) | Average(sums[3 * x], scale);
        }
    }
}

}  // namespace platform
