// Thumbnail building on a letter-size document at 300 dpi (2,550 x 3,300 pixels a
// page, black text on white, as a decoded fax page looks): the median time that
// BuildThumbnails takes per page, beside the least work a thumbnail cannot avoid,
// a plain read of one page bitmap file into a reused page-aligned buffer, measured
// by turns in the same run.
//
//   ThumbnailBench [--smoke]     --smoke: two pages, one iteration
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>

#include "BenchSupport.h"

#include "app/ViewForms.h"
#include "platform/Files.h"
#include "platform/ListView.h"

namespace {

constexpr double Goal = 2.0;

double Milliseconds(const std::function<void()>& work) { return bench::Seconds(work) * 1e3; }

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = bench::IsSmokeRun(argc, argv);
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
        auto pageFile = [&](int i) { return work / (std::to_string(i) + ".bmp"); };
        for (int i = 0; i < pageCount; ++i) bench::WriteTextPageBitmap(pageFile(i), unsigned(i));
        std::ofstream(platform::ToPath(form.FWorkTiff)) << "II*";
        form.FDocumentFile = platform::FromPath(scratch / "document.mdi");
        form.FPageCount = pageCount;
        bench::PlainFileReader reader(std::filesystem::file_size(pageFile(0)));

        std::vector<double> perPage, reads;
        for (int run = 0; run < iterations + (smoke ? 0 : 1); ++run) {
            // By turns, so that both meet the same load.
            double read = 0, build = 0;
            const auto measureRead = [&] {
                read = Milliseconds([&] {
                    for (int i = 0; i < pageCount; ++i) reader.Read(pageFile(i));
                });
            };
            const auto measureBuild = [&] { build = Milliseconds([&] { form.BuildThumbnails(); }); };
            if (run % 2 == 0) {
                measureRead();
                measureBuild();
            } else {
                measureBuild();
                measureRead();
            }
            if (form.ListView->count() != pageCount) {
                std::fprintf(stderr, "only %d of %d pages got a thumbnail\n", form.ListView->count(), pageCount);
                status = 1;
            }
            if (!smoke && run == 0) continue;  // warms the caches
            reads.push_back(read / pageCount);
            perPage.push_back(build / pageCount);
        }

        const double buildMedian = bench::Median(perPage), readMedian = bench::Median(reads);
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("thumbnails: %d pages of %u x %u, %d iteration(s)\n", pageCount, bench::kPageWidth,
                    bench::kPageHeight, iterations);
        std::printf("BuildThumbnails per page (median):        %8.2f ms\n", buildMedian);
        std::printf("plain read of one page file (median):     %8.2f ms\n", readMedian);
        std::printf("ratio: %.2f (goal <= %.1f)%s\n", buildMedian / readMedian, Goal,
                    buildMedian / readMedian <= Goal ? "" : "  NOT MET");
        std::printf("peak memory: %.1f MiB\n", double(usage.ru_maxrss) / 1024.0);
    }
    return status;
}
