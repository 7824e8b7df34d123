// Showing a page on a letter-size document at 300 dpi (2,550 x 3,300 pixels a
// page, black text on white): the median time from selecting a thumbnail to the
// end of the first paint of the fitted page, beside the least work a page change
// cannot avoid, a plain read of the page bitmap file into a reused page-aligned
// buffer, measured by turns in the same run; and the median time to repaint the
// page area at the fitted size.
//
//   PageDisplayBench [--smoke]     --smoke: one iteration
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QApplication>

#include "BenchSupport.h"
#include <QImage>
#include <QListWidgetItem>

#include "app/ViewForms.h"
#include "platform/Application.h"
#include "platform/Bitmap.h"
#include "platform/CommandLine.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/ListView.h"
#include "platform/ScrollBox.h"
#include "platform/UserInteraction.h"

namespace {

constexpr int PageWidth = int(bench::kPageWidth);
constexpr int PageHeight = int(bench::kPageHeight);
// A full-HD desktop's work area.
constexpr int WindowWidth = 1920;
constexpr int WindowHeight = 1040;
constexpr double ShowGoal = 2.0;
constexpr double RepaintGoalMs = 8;

double Milliseconds(const std::function<void()>& work) { return bench::Seconds(work) * 1e3; }

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = bench::IsSmokeRun(argc, argv);
    const int iterations = smoke ? 1 : 21;

    const bench::ScratchFolder scratchFolder("folvane-display-bench");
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
        std::ofstream(platform::ToPath(form.FWorkTiff)) << "II*";
        form.FDocumentFile = platform::FromPath(scratch / "document.mdi");
        for (int i = 0; i < 2; ++i) {
            const std::filesystem::path page = work / (std::to_string(i + 1) + ".bmp");
            bench::WriteTextPageBitmap(page, unsigned(i));
            QListWidgetItem* item = form.ListView->AddItem();
            item->setText(QStringLiteral("Page %1").arg(i + 1));
            platform::TListView::SetSubItems(item, {platform::FromPath(page)});
        }
        bench::PlainFileReader reader(std::filesystem::file_size(work / "1.bmp"));
        // Sized after the first show: the window fits its frame to the screen's
        // work area once it is first shown.
        form.show();
        QApplication::processEvents();
        form.resize(WindowWidth, WindowHeight);
        QApplication::processEvents();

        // Paints the page area with everything in it, as a repaint of the
        // window does, into an image of its own.
        QImage screen(form.ImageScrollBox->viewport()->size(), QImage::Format_RGB32);
        auto paintPageArea = [&] { form.ImageScrollBox->viewport()->render(&screen); };
        std::vector<double> shows, reads, repaints;
        for (int run = 0; run < iterations + (smoke ? 0 : 1); ++run) {
            const std::filesystem::path page = work / (std::to_string(run % 2 + 1) + ".bmp");
            const auto measureRead = [&] { return Milliseconds([&] { reader.Read(page); }); };
            // Both pages have one natural size: forget it, so that each is fitted.
            form.FLastPageWidth = 0;
            form.FLastPageHeight = 0;
            // By turns, so that both meet the same load.
            const double readBefore = run % 2 == 0 ? measureRead() : 0;
            const double show = Milliseconds([&] {
                form.ListView->item(run % 2)->setSelected(true);
                paintPageArea();
            });
            const double repaint = Milliseconds(paintPageArea);
            const double read = run % 2 == 0 ? readBefore : measureRead();
            if (form.FCurrentPage != run % 2 + 1 || !form.FPageImage->isVisible()) {
                std::fprintf(stderr, "page %d was not shown\n", run % 2 + 1);
                status = 1;
            }
            if (!smoke && run == 0) continue;  // warms the caches
            reads.push_back(read);
            shows.push_back(show);
            repaints.push_back(repaint);
        }

        const double showMedian = bench::Median(shows), readMedian = bench::Median(reads),
                     repaintMedian = bench::Median(repaints);
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("page display: pages of %d x %d shown at %d x %d in a page area of %d x %d, %d iteration(s)\n",
                    PageWidth, PageHeight, form.FPageImage->width(), form.FPageImage->height(),
                    form.ImageScrollBox->ClientWidth(), form.ImageScrollBox->ClientHeight(), iterations);
        std::printf("select to first paint (median):         %8.2f ms\n", showMedian);
        std::printf("plain read of the page file (median):   %8.2f ms\n", readMedian);
        std::printf("ratio: %.2f (goal <= %.1f)%s\n", showMedian / readMedian, ShowGoal,
                    showMedian / readMedian <= ShowGoal ? "" : "  NOT MET");
        std::printf("repaint at the fitted size (median):    %8.2f ms (goal <= %.0f ms)%s\n", repaintMedian,
                    RepaintGoalMs, repaintMedian <= RepaintGoalMs ? "" : "  NOT MET");
        std::printf("peak memory: %.1f MiB\n", double(usage.ru_maxrss) / 1024.0);
    }
    return status;
}
