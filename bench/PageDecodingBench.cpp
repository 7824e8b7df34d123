// Decoding a converted document into page bitmap files, against the least work
// that cannot be avoided: libtiff's RGBA decoding of every page into one reused
// buffer and one write of as many bytes per page.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "workflow/PageDecoding.h"

namespace {

// What the open does with the converted TIFF, without the window.
void ExtractPages(const std::filesystem::path& file, const std::filesystem::path& folder) {
    auto tiff = PageTiff::Open(file);
    if (!tiff) throw std::runtime_error("cannot open " + file.string());
    WritePageBitmaps(*tiff, tiff->PageCount(), folder);
}

// Decodes `file` by turns with the baseline, `runs` times each, and prints the
// medians and the peak memory of each.
void MeasureDecoding(const std::string& name, const std::filesystem::path& file, int runs,
                     const std::filesystem::path& decoded, const std::filesystem::path& baseline) {
    auto decode = [&] { ExtractPages(file, decoded); };
    auto decodeBaseline = [&] { bench::RgbaDecodeAndWrite(file, baseline); };
    decode();  // warm up caches and libraries
    decodeBaseline();
    std::vector<double> times, baselineTimes;
    for (int run = 0; run < runs; ++run) {
        // Into an empty folder, as the open writes into a cleared workspace:
        // replacing a file costs more than writing a new one.
        bench::EmptyFolder(decoded);
        times.push_back(bench::Seconds(decode));
        bench::EmptyFolder(baseline);
        baselineTimes.push_back(bench::Seconds(decodeBaseline));
    }
    bench::PrintFigures(name, bench::Median(times), bench::Median(baselineTimes), bench::PeakMemoryOfChild(decode),
                        bench::PeakMemoryOfChild(decodeBaseline));
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = bench::IsSmokeRun(argc, argv);
    const int runs = smoke ? 1 : 11;
    // A smoke run only shows that everything works: quarter pages will do.
    const std::uint32_t width = smoke ? bench::kPageWidth / 2 : bench::kPageWidth;
    const std::uint32_t height = smoke ? bench::kPageHeight / 2 : bench::kPageHeight;
    bench::ScratchFolder scratch("folvane-bench-page-decoding");
    const std::filesystem::path decoded = scratch.Path() / "decoded", baseline = scratch.Path() / "baseline";
    std::filesystem::create_directories(decoded);
    std::filesystem::create_directories(baseline);

    struct Document {
        std::string Name;
        int Pages;
        void (*Write)(const std::filesystem::path&, int, std::uint32_t, std::uint32_t);
        double TargetRatio;
        double TargetExtraMegabytes;  // of peak memory above the baseline's
    };
    const double pageBitmapMegabytes = 4.0 * width * height / 1e6;
    const Document documents[] = {
        {"bilevel Group 4", smoke ? 2 : 20, &bench::WriteFaxDocument, 0.6, 16},
        {"colour JPEG", smoke ? 1 : 5, &bench::WriteColourJpegDocument, 1.1, pageBitmapMegabytes + 16},
    };
    std::printf("Page decoding into page bitmap files, %u x %u pages, %d runs, in %s\n", width, height, runs,
                scratch.Path().c_str());
    for (const Document& document : documents) {
        const auto file = scratch.Path() / "document.tiff";
        document.Write(file, document.Pages, width, height);
        MeasureDecoding(std::to_string(document.Pages) + "-page " + document.Name + " document", file, runs, decoded,
                        baseline);
        std::printf("  targets: ratio <= %.2f, peak memory at most %.1f MB above the baseline\n", document.TargetRatio,
                    document.TargetExtraMegabytes);
    }

    // A strip far larger than libtiff reads of it (ten times a strip's decoded
    // size and 4 KiB): none of it is held beyond what libtiff reads.
    const std::uint64_t stripBytes = smoke ? 8u << 20 : 150'000'000u;
    const auto padded = scratch.Path() / "padded.tiff";
    bench::WritePaddedJpegPage(padded, 320, 16, stripBytes);
    MeasureDecoding("a 320 x 16 colour JPEG page whose strip holds " + std::to_string(stripBytes / 1000000) + " MB",
                    padded, runs, decoded, baseline);
    std::printf("  target: peak memory at most 16.0 MB above the baseline\n");
    return 0;
}
