// The whole open of a document as the user waits for it: the main window opens
// a document through the stand-in converter (laid out in a program folder as the
// real one is), timed from the converter's exit to the end of the first paint of
// page 1, which is shown as soon as its thumbnail is listed (the time to the end
// of the open, every thumbnail listed, is printed too). Beside it, in the same
// run, the least work the open cannot avoid: libtiff's RGBA decoding of every
// page with one write per page. Peak memory is taken above the window's idle
// resident size.
//
//   WholeOpenBench [--smoke]     --smoke: small pages, one run
#include <QApplication>
#include <QEvent>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"

#include "app/ViewForms.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "support/ProgramFolder.h"

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Resident memory figures of this process, in bytes: "VmRSS" or "VmHWM".
std::uint64_t Resident(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
    return 0;
}
// Starts a new peak: the peak resident size becomes the present one.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The converter launcher, changed to note the time of the stand-in's exit (in
// nanoseconds of the wall clock) in `stamp` just before it exits itself.
void StampConverterExit(const std::filesystem::path& launcher, const std::filesystem::path& stamp) {
    std::fstream file(launcher, std::ios::in | std::ios::out | std::ios::binary);
    const std::string script = "#!/bin/sh\n\"" + FakeConverterPath().string() + "\" \"$@\"\nstatus=$?\ndate +%s%N > \"" +
                               stamp.string() + "\"\nexit $status\n";
    // The fingerprint lies beyond the script, which the shell leaves at its exit.
    if (script.size() >= 4096) throw std::runtime_error("launcher too long");
    file.write(script.data(), std::streamsize(script.size()));
    if (!file) throw std::runtime_error("cannot change " + launcher.string());
}

double ConverterExit(const std::filesystem::path& stamp) {
    std::ifstream in(stamp);
    long double nanoseconds = 0;
    if (!(in >> nanoseconds)) throw std::runtime_error("the converter left no exit time");
    return double(nanoseconds / 1e9L);
}

// Notes the end of the first paint of a page in the page image once armed: the
// paint is run inside the filter, so that its end is seen.
class FirstPagePaint : public QObject {
public:
    void Arm() {
        armed_ = true;
        paintedAt_ = 0;
    }
    double PaintedAt() const { return paintedAt_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* image = static_cast<platform::TImage*>(watched);
        if (event->type() != QEvent::Paint || painting_ || !armed_ || !image->Picture()) return false;
        painting_ = true;
        QCoreApplication::sendEvent(watched, event);
        painting_ = false;
        paintedAt_ = Now();
        armed_ = false;
        return true;
    }

private:
    bool armed_ = false;
    bool painting_ = false;
    double paintedAt_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = bench::IsSmokeRun(argc, argv);
    const int runs = smoke ? 1 : 9;
    const std::uint32_t width = smoke ? bench::kPageWidth / 2 : bench::kPageWidth;
    const std::uint32_t height = smoke ? bench::kPageHeight / 2 : bench::kPageHeight;
    const double pageBitmapBytes = 4.0 * width * height;

    bench::ScratchFolder scratchFolder("folvane-bench-whole-open");
    const std::filesystem::path& scratch = scratchFolder.Path();
    const std::filesystem::path program = scratch / "program", baseline = scratch / "baseline";
    const std::filesystem::path stamp = scratch / "converter-exit";
    LayOutProgramFolder(program);
    StampConverterExit(program / "MDI2TIF.EXE", stamp);
    platform::SetProgramPath(program / "folvane");

    struct Document {
        std::string Name;
        int Pages;
        void (*Write)(const std::filesystem::path&, int, std::uint32_t, std::uint32_t);
    };
    const Document documents[] = {
        {"bilevel Group 4", smoke ? 2 : 20, &bench::WriteFaxDocument},
        {"colour JPEG", smoke ? 1 : 5, &bench::WriteColourJpegDocument},
    };
    // The stand-in converter passes a TIFF document through unchanged.
    std::vector<std::filesystem::path> files;
    for (const Document& document : documents) {
        files.push_back(scratch / (std::to_string(files.size()) + ".mdi"));
        document.Write(files.back(), document.Pages, width, height);
    }

    bench::PrepareWindowEnvironment(scratch);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    bench::PrepareWindowApplication();
    std::printf("The whole open, converter exit to page 1 painted, %u x %u pages, %d runs, in %s\n", width, height,
                runs, scratch.c_str());
    int status = 0;
    {
        TViewForm form;
        form.show();
        QCoreApplication::processEvents();
        FirstPagePaint paint;
        form.FPageImage->installEventFilter(&paint);
        const std::uint64_t idle = Resident("VmRSS");

        for (std::size_t d = 0; d < files.size(); ++d) {
            const Document& document = documents[d];
            const QString path = platform::FromPath(files[d]);
            std::vector<double> times, completeTimes, baselineTimes;
            std::uint64_t peak = 0;
            for (int run = 0; run < runs + (smoke ? 0 : 1); ++run) {
                std::filesystem::remove(stamp);
                paint.Arm();
                ResetPeak();
                form.OpenDocument(path);
                const double completedAt = Now();
                for (int wait = 0; wait < 1000 && !paint.PaintedAt(); ++wait) QCoreApplication::processEvents();
                const std::uint64_t openPeak = Resident("VmHWM");
                if (!paint.PaintedAt() || form.FPageCount != document.Pages) {
                    std::fprintf(stderr, "the open of the %s document did not paint page 1\n", document.Name.c_str());
                    status = 1;
                    break;
                }
                const double seconds = paint.PaintedAt() - ConverterExit(stamp);
                const double completeSeconds = completedAt - ConverterExit(stamp);

                bench::EmptyFolder(baseline);
                const double baselineSeconds = bench::Seconds([&] { bench::RgbaDecodeAndWrite(files[d], baseline); });
                if (!smoke && run == 0) continue;  // warms the caches
                times.push_back(seconds);
                completeTimes.push_back(completeSeconds);
                baselineTimes.push_back(baselineSeconds);
                peak = std::max(peak, openPeak - std::min(openPeak, idle));
            }
            if (times.empty()) continue;
            const double median = bench::Median(times), baselineMedian = bench::Median(baselineTimes);
            std::printf("%d-page %s document\n", document.Pages, document.Name.c_str());
            std::printf("  median time        %8.1f ms   baseline  %8.1f ms   ratio %.3f   target <= 1.0\n",
                        median * 1e3, baselineMedian * 1e3, median / baselineMedian);
            std::printf("  (to the end of the open, every thumbnail listed: %.1f ms)\n",
                        bench::Median(completeTimes) * 1e3);
            std::printf("  peak memory above the idle window %6.1f MB   target <= %.1f MB (one page bitmap + 16 MB)\n",
                        double(peak) / 1e6, (pageBitmapBytes + 16e6) / 1e6);
        }
    }
    return status;
}
