#pragma once
// What the benchmark programs share: timing, peak memory, a scratch folder, and
// the generated letter-size 300-dpi documents they run on.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// A letter-size page at 300 dpi.
constexpr std::uint32_t kPageWidth = 2550;
constexpr std::uint32_t kPageHeight = 3300;

// True when the program was started with --smoke: small documents, one run, the
// figures printed all the same, exit 0.
bool IsSmokeRun(int argc, char** argv);

// Wall-clock seconds of one run of work.
double Seconds(const std::function<void()>& work);
double Median(std::vector<double> values);

// Runs work once in a child process forked from this one and returns the child's
// peak resident memory in bytes (VmHWM). The child starts with this process's
// resident memory, so figures taken this way compare with each other.
std::uint64_t PeakMemoryOfChild(const std::function<void()>& work);

// A fresh folder in the temp directory ($TMPDIR, else /tmp), removed at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The least work decoding a document into page bitmap files takes: libtiff's RGBA
// decoding of each page into one reused buffer and one write of as many bytes
// (after a 54-byte header) per page, into folder/<index>.bmp.
void RgbaDecodeAndWrite(const std::filesystem::path& file, const std::filesystem::path& folder);

// Removes everything in folder, which then exists and is empty.
void EmptyFolder(const std::filesystem::path& folder);

// A document of bilevel fax pages in CCITT Group 4, one strip a page, with lines
// of word-like black marks as a typed letter has them.
void WriteFaxDocument(const std::filesystem::path& file, int pages, std::uint32_t width = kPageWidth,
                      std::uint32_t height = kPageHeight);
// A document of colour pages in JPEG compression (YCbCr, 2 x 2 subsampling,
// quality 75, 16-row strips): smooth colour areas with noise and dark text marks.
void WriteColourJpegDocument(const std::filesystem::path& file, int pages, std::uint32_t width = kPageWidth,
                             std::uint32_t height = kPageHeight);

// A document of one colour JPEG page (YCbCr, 2 x 2 subsampling) stored as one
// strip whose stream is padded to `stripBytes` bytes with comment segments after
// its start of image, as a damaged or hostile file may be.
void WritePaddedJpegPage(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
                         std::uint64_t stripBytes);

// The page bitmap file of a typed page: lines of word-like black strokes on white,
// with margins of about an inch, kPageWidth x kPageHeight at 32 bits a pixel.
void WriteTextPageBitmap(const std::filesystem::path& file, unsigned seed);

// For the benchmarks that run the main window. Before the QApplication exists:
// the offscreen platform and TMPDIR in scratch. After: the title, no command line
// and a user who answers nothing, so that no run ever waits for a box.
void PrepareWindowEnvironment(const std::filesystem::path& scratch);
void PrepareWindowApplication();

// The floor of every step that reads a page file: plain read() calls that take
// the whole file into one buffer, page-aligned and reused from run to run (a
// fresh block would add its page faults to the floor).
class PlainFileReader {
public:
    explicit PlainFileReader(std::size_t capacity);
    ~PlainFileReader();
    PlainFileReader(const PlainFileReader&) = delete;
    PlainFileReader& operator=(const PlainFileReader&) = delete;
    // Reads the whole file; returns its size.
    std::size_t Read(const std::filesystem::path& file);

private:
    std::uint8_t* buffer_;
    std::size_t capacity_;
};

// Prints the figures of one measured step and its baseline in the common form.
void PrintFigures(const std::string& what, double seconds, double baselineSeconds, std::uint64_t peakBytes,
                  std::uint64_t baselinePeakBytes);

}  // namespace bench
