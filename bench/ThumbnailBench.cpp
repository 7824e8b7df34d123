// Thumbnail building on a letter-size document at 300 dpi (2,550 x 3,300 pixels a
// page, black text on white, as a decoded fax page looks): the median time that
// BuildThumbnails takes per page, beside the least work a thumbnail cannot avoid,
// reading one page bitmap file into memory, measured in the same run.
//
//   ThumbnailBench [--smoke]     --smoke: two pages, one iteration
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QApplication>

#include "BenchSupport.h"

#include "app/ViewForms.h"
#include "platform/Application.h"
#include "platform/Bitmap.h"
#include "platform/CommandLine.h"
#include "platform/Files.h"
#include "platform/ListView.h"
#include "platform/UserInteraction.h"

namespace {

constexpr int PageWidth = int(bench::kPageWidth);
constexpr int PageHeight = int(bench::kPageHeight);

double Milliseconds(const std::function<void()>& work) { return bench::Seconds(work) * 1e3; }

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = argc > 1 && std::string(argv[1]) == "--smoke";
    const int pageCount = smoke ? 2 : 20;
    const int iterations = smoke ? 1 : 9;

    const bench::ScratchFolder scratchFolder("folvane-thumbnail-bench");
    const std::filesystem::path& scratch = scratchFolder.Path();
    bench::PrepareWindowEnvironment(scratch);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    bench::PrepareWindowApplication();

    int status = 0;
    {
        TViewForm form;
        const std::filesystem::path work = platform::ToPath(form.FWorkFolder);
        std::filesystem::create_directories(work);
        for (int i = 0; i < pageCount; ++i) bench::WriteTextPageBitmap(work / (std::to_string(i) + ".bmp"), unsigned(i));
        std::ofstream(platform::ToPath(form.FWorkTiff)) << "II*";
        form.FDocumentFile = platform::FromPath(scratch / "document.mdi");
        form.FPageCount = pageCount;

        std::vector<double> perPage, loads;
        for (int run = 0; run < iterations + (smoke ? 0 : 1); ++run) {
            const double load = Milliseconds([&] {
                platform::TBitmap page;
                page.LoadFromFile(work / (std::to_string(run % pageCount) + ".bmp"));
            });
            const double build = Milliseconds([&] { form.BuildThumbnails(); });
            if (form.ListView->count() != pageCount) {
                std::fprintf(stderr, "only %d of %d pages got a thumbnail\n", form.ListView->count(), pageCount);
                status = 1;
            }
            if (!smoke && run == 0) continue;  // warms the caches
            loads.push_back(load);
            perPage.push_back(build / pageCount);
        }

        const double buildMedian = bench::Median(perPage), loadMedian = bench::Median(loads);
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("thumbnails: %d pages of %d x %d, %d iteration(s)\n", pageCount, PageWidth, PageHeight,
                    iterations);
        std::printf("BuildThumbnails per page (median): %8.2f ms\n", buildMedian);
        std::printf("LoadFromFile of one page (median): %8.2f ms\n", loadMedian);
        std::printf("ratio: %.2f (target <= 2.0)\n", buildMedian / loadMedian);
        std::printf("peak memory: %.1f MiB\n", double(usage.ru_maxrss) / 1024.0);
    }
    return status;
}
