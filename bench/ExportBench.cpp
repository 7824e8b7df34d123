// Export writers on a letter-size 300-dpi page (2,550 x 3,300), colour and
// bilevel: the JPEG and PNG writers beside libjpeg and libpng writing the same
// pixels with the same settings, and the GIF writer's own time.
//   ExportBench [--smoke]   (--smoke: one quick iteration)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "export/GifWriter.h"
#include "export/JpegWriter.h"
#include "export/PngWriter.h"
#include "BenchSupport.h"
#include "platform/Bitmap.h"

namespace {

// The same letter page as bench::kPageWidth x kPageHeight, as int for TBitmap's calls.
constexpr int kWidth = 2550, kHeight = 3300;
// The largest ratio of our JPEG time to libjpeg's that Report accepts without printing NOT MET.
constexpr double JpegGoal = 1.05;

using platform::TBitmap;

// A colour page as a scanned photograph gives it: smooth shading, some grain.
void FillColourPage(TBitmap& page) {
    // A fixed-seed linear congruential generator, so every run fills the same pixels; noise takes
    // bits 16 to 18 and so spans -4 to 3.
    unsigned grain = 1;
    for (int y = 0; y < page.Height(); ++y) {
        std::uint8_t* p = page.ScanLine(y);
        for (int x = 0; x < page.Width(); ++x, p += 4) {
            grain = grain * 1103515245u + 12345u;
            const int noise = int((grain >> 16) & 7) - 4;
            const double u = double(x) / page.Width(), v = double(y) / page.Height();
            const auto level = [&](double f) { return std::uint8_t(std::clamp(int(f * 255) + noise, 0, 255)); };
            // Bytes run blue, green, red, alpha, which RgbRows and JCS_EXT_BGRX both rely on; each
            // channel is its own blend of waves over u and v, both in 0 to 1.
            p[2] = level(0.5 + 0.4 * std::sin(9 * u + 4 * v));
            p[1] = level(0.4 + 0.4 * v + 0.15 * std::cos(13 * u));
            p[0] = level(0.6 - 0.4 * u * v + 0.2 * std::sin(11 * v));
            p[3] = 0xFF;
        }
    }
}

// A bilevel page as a fax gives it: lines of black strokes on white.
void FillBilevelPage(TBitmap& page) {
    for (int y = 0; y < page.Height(); ++y) {
        std::uint8_t* p = page.ScanLine(y);
        // Text lines are bands of 25 rows, inked only on even bands, with 300 rows left clear at
        // top and bottom.
        const bool textLine = y > 300 && y < page.Height() - 300 && (y / 25) % 2 == 0;
        for (int x = 0; x < page.Width(); ++x, p += 4) {
            // Within a line, 3 of every 7 diagonal steps are black, and every sixth 40-column
            // block stays white as a gap between words.
            const bool ink = textLine && x > 250 && x < page.Width() - 250 && ((x / 3 + y / 5) % 7) < 3 && (x / 40) % 6 != 5;
            p[0] = p[1] = p[2] = ink ? 0 : 255;
            p[3] = 0xFF;
        }
    }
}

// The page's rows as red, green, blue: what libjpeg and libpng are handed.
std::vector<std::vector<std::uint8_t>> RgbRows(const TBitmap& page) {
    // Built once per page before any timing, so the libpng baseline is not charged for reordering
    // bytes.
    std::vector<std::vector<std::uint8_t>> rows(std::size_t(page.Height()));
    for (int y = 0; y < page.Height(); ++y) {
        const std::uint8_t* p = page.ScanLine(y);
        auto& row = rows[std::size_t(y)];
        row.resize(std::size_t(page.Width()) * 3);
        for (int x = 0; x < page.Width(); ++x) {
            // Blue, green, red at offsets 0, 1, 2 become red, green, blue.
            row[std::size_t(x) * 3] = p[x * 4 + 2];
            row[std::size_t(x) * 3 + 1] = p[x * 4 + 1];
            row[std::size_t(x) * 3 + 2] = p[x * 4];
        }
    }
    return rows;
}

// libjpeg with the writer's settings, fed the bitmap's own rows: libjpeg-turbo
// takes blue, green, red and a fourth byte as they are.
void LibjpegWrite(const TBitmap& page, const std::filesystem::path& path) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Compresses into a memory buffer that libjpeg grows as needed; it is then written out in one
    // call and released with free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(page.Width());
    cinfo.image_height = JDIMENSION(page.Height());
    cinfo.input_components = 4;
    // The colour space must be set before jpeg_set_defaults, which picks its defaults from it.
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    // Quality 90 and the float DCT must match the writer's settings for Report's byte comparison
    // to come out the same.
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < page.Height(); ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(page.ScanLine(y));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(buffer, 1, size, file);
    std::fclose(file);
    std::free(buffer);
}

void LibpngWrite(const std::vector<std::vector<std::uint8_t>>& rows, int width, const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(rows.size()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Every compression setting is pinned rather than left at a default, since Report compares the
    // two files byte for byte.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 7);
    png_set_compression_mem_level(png, 8);
    png_set_compression_window_bits(png, 15);
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    png_set_compression_buffer_size(png, 65535);
    png_write_info(png, info);
    for (const auto& row : rows) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

double Milliseconds(const std::function<void()>& work) { return bench::Seconds(work) * 1e3; }

// Medians of the two, run by turns so that both meet the same load.
std::pair<double, double> MedianPair(int iterations, const std::function<void()>& ours,
                                     const std::function<void()>& baseline) {
    // Each iteration alternates which runs first: with 7 iterations ours leads on turns 0, 2, 4
    // and 6, and the baseline on 1, 3 and 5.
    std::vector<double> ourTimes, baselineTimes;
    for (int i = 0; i < iterations; ++i) {
        if (i % 2 == 0) {
            ourTimes.push_back(Milliseconds(ours));
            baselineTimes.push_back(Milliseconds(baseline));
        } else {
            baselineTimes.push_back(Milliseconds(baseline));
            ourTimes.push_back(Milliseconds(ours));
        }
    }
    return {bench::Median(ourTimes), bench::Median(baselineTimes)};
}

std::vector<char> Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in kilobytes on Linux and covers the whole process so far, both page kinds and
    // every writer.
    return usage.ru_maxrss;
}

// goal: the largest ratio asked for, or 0 for none.
void Report(const char* what, double ours, double baseline, double goal, const std::filesystem::path& ourFile,
            const std::filesystem::path& baselineFile) {
    // Both files are read after their last runs, so same bytes means the final outputs match
    // exactly.
    const bool same = Bytes(ourFile) == Bytes(baselineFile);
    char goalText[48] = "";
    if (goal > 0)
        std::snprintf(goalText, sizeof goalText, " (goal <= %.2f)%s", goal, ours / baseline <= goal ? "" : " NOT MET");
    std::printf("  %-4s ours %8.1f ms   baseline %8.1f ms   ratio %.3f%s   %s, %zu bytes\n", what, ours, baseline,
                ours / baseline, goalText, same ? "same bytes" : "bytes differ",
                std::size_t(std::filesystem::file_size(ourFile)));
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = bench::IsSmokeRun(argc, argv);
    const int iterations = smoke ? 1 : 7;
    const int jpegIterations = smoke ? 1 : 31;  // JPEG is quick: more turns steady its median
    // A folder of its own: benchmarks may run side by side.
    const bench::ScratchFolder scratch("folvane-export-bench");
    const std::filesystem::path& folder = scratch.Path();

    // Pairs a label with its fill function so both page kinds go through the same measurements.
    struct Page {
        const char* Name;
        void (*Fill)(TBitmap&);
    };
    for (const Page& kind : {Page{"colour", FillColourPage}, Page{"bilevel", FillBilevelPage}}) {
        TBitmap page;
        page.SetPixelFormat(platform::TPixelFormat::pf32bit);
        page.SetSize(kWidth, kHeight);
        kind.Fill(page);
        const auto rows = RgbRows(page);
        std::printf("%s page %d x %d, medians of %d runs (JPEG %d):\n", kind.Name, kWidth, kHeight, iterations, jpegIterations);

        const auto jpg = folder / "ours.jpg", jpgBase = folder / "libjpeg.jpg";
        // Every run overwrites the same two files, so Report sees the outputs of the last runs.
        const auto [ourJpeg, baseJpeg] = MedianPair(
            jpegIterations, [&] { WriteJpegFile(page, jpg); }, [&] { LibjpegWrite(page, jpgBase); });
        Report("JPEG", ourJpeg, baseJpeg, JpegGoal, jpg, jpgBase);

        const auto png = folder / "ours.png", pngBase = folder / "libpng.png";
        const auto [ourPng, basePng] = MedianPair(
            iterations, [&] { WritePngFile(page, png); }, [&] { LibpngWrite(rows, kWidth, pngBase); });
        Report("PNG", ourPng, basePng, 0, png, pngBase);

        const auto gif = folder / "ours.gif";
        std::vector<double> gifTimes;
        // GIF has no baseline, so it is timed on its own.
        for (int i = 0; i < iterations; ++i) gifTimes.push_back(Milliseconds([&] { WriteGifFile(page, gif); }));
        const double ourGif = bench::Median(gifTimes);
        std::printf("  GIF  ours %8.1f ms   %zu bytes\n", ourGif, std::size_t(std::filesystem::file_size(gif)));
    }
    // Printed once, after both page kinds have run.
    std::printf("peak memory %ld KB\n", PeakKilobytes());
    return 0;
}
