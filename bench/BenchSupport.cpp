/*
 * Builds the benchmarks' shared test material and measuring tools: TIFF documents made row by row
 * through libtiff, a page bitmap, a reused page-aligned read buffer, a timer, a median and a
 * fork-based peak-memory probe. The document writers share StartPage for the common page tags and
 * TextMarks, a pure function of page and pixel, for where ink falls, so the same arguments always
 * give the same document. PeakMemoryOfChild runs work in a forked child, which reports its VmHWM
 * back over a pipe. The two window helpers go in order: the environment one before the
 * QApplication exists, the application one after.
 */
#include "BenchSupport.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>

#include "platform/Application.h"
#include "platform/Bitmap.h"
#include "platform/CommandLine.h"
#include "platform/UserInteraction.h"

namespace bench {

namespace {

// Deleter for std::unique_ptr, so a document being written is closed by TIFFClose on a normal
// return and on a throw alike.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

// Opens the file for writing, replacing any file already there, and throws instead of returning
// null so callers never test the handle.
Tiff CreateTiff(const std::filesystem::path& file) {
    Tiff tiff(TIFFOpen(file.c_str(), "w"));
    if (!tiff) throw std::runtime_error("cannot create " + file.string());
    return tiff;
}

// Writes row as scan line y of the current page, sample plane 0; row must already hold one full
// scan line in the layout the page's tags describe.
void WriteRow(TIFF* tiff, std::vector<std::uint8_t>& row, std::uint32_t y) {
    if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) throw std::runtime_error("cannot write a scan line");
}

// Sets the tags every generated page shares: its place in the multi-page document, its size,
// interleaved samples, top-left origin and 300 dpi; each caller then adds sample layout and
// compression.
void StartPage(TIFF* tiff, std::uint32_t width, std::uint32_t height, int page, int pages) {
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, page, pages);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 300.0f);
}

// A repeatable pseudo-random value from a few numbers.
std::uint32_t Hash(std::uint32_t a, std::uint32_t b, std::uint32_t c = 0) {
    // Multiplies each input by an odd constant, combines the products with XOR, then folds high
    // bits into low ones with shifts, so neighbouring inputs such as adjacent cells give unrelated
    // values, while the same three numbers always give the same result.
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Lines of words made of glyph-sized cells with strokes in them, as typed text.
class TextMarks {
public:
    TextMarks(std::uint32_t width, std::uint32_t height, int page) : width_(width), height_(height), page_(page) {}

    // Decides each pixel from its coordinates alone, so rows can be produced in any order with no
    // state carried between them; at a width of 2550 the margin is 150 pixels, and the same margin
    // is used on the top and bottom edges too.
    bool IsInk(std::uint32_t x, std::uint32_t y) const {
        const std::uint32_t margin = width_ / 17;  // about half an inch at 300 dpi
        if (x < margin || x >= width_ - margin || y < margin || y >= height_ - margin) return false;
        const std::uint32_t line = (y - margin) / kLinePitch, dy = (y - margin) % kLinePitch;
        if (dy >= kGlyphHeight || Hash(page_, line) % 9 == 0) return false;  // some lines stay empty
        // Cells repeat every 24 columns and at most 18 of them are inked, leaving 6 blank columns
        // between letters.
        const std::uint32_t cell = (x - margin) / kCellWidth, dx = (x - margin) % kCellWidth;
        if (dx >= kGlyphWidth) return false;
        // Within each run of 7 cells, one position chosen per line and run stays blank, which
        // splits each line into words.
        if (Hash(page_, line, cell / 7) % 7 == cell % 7) return false;  // gaps between words
        // Each glyph is a grid of 3-column by 4-row blocks, 6 by 8 of them in an 18 by 32 glyph,
        // and each block is inked when its hash is divisible by 4; page and line are folded into
        // the first input so every line of every page gets its own strokes.
        return Hash(page_ * 7919 + line, cell, (dx / 3) * 16 + dy / 4) % 4 == 0;
    }

private:
    // Layout in pixels: line pitch, inked rows per line, cell pitch and inked columns per cell.
    static constexpr std::uint32_t kLinePitch = 50, kGlyphHeight = 32, kCellWidth = 24, kGlyphWidth = 18;
    std::uint32_t width_, height_;
    std::uint32_t page_;
};

// Reads the high-water resident set from the VmHWM line of /proc/self/status, which gives it in
// kB, hence the factor 1024; returns 0 when the file cannot be read or has no such line.
std::uint64_t ReadPeakResidentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    return 0;
}

// Nobody answers: the benchmark must never wait for a box.
class NoUser : public platform::UserInteraction {
public:
    // Prints the message text to stderr and returns mrOk at once, so a caller waiting on a choice
    // goes on without blocking.
    platform::TModalResult MessageBox(platform::TMsgDlgType, const QString&, const QString& text,
                                      platform::TMsgDlgButtons) override {
        std::fprintf(stderr, "message box: %s\n", text.toUtf8().constData());
        return platform::TModalResult::mrOk;
    }
    // Dialogs and links return false and the cursor is left alone, so none of them shows anything
    // or waits.
    bool RunOpenDialog(platform::FileDialogState&) override { return false; }
    bool RunSaveDialog(platform::FileDialogState&) override { return false; }
    bool OpenUrl(const QString&) override { return false; }
    void SetCursor(platform::TCursor) override {}
};

}  // namespace

// Checks every argument after the program name for an exact match; --smoke counts wherever it
// appears, and all other arguments are ignored.
bool IsSmokeRun(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--smoke") == 0) return true;
    return false;
}

// steady_clock is used so a change to the system clock during work cannot distort the figure.
double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes the values by copy so sorting leaves the caller's vector alone; an even count averages the
// two middle values, e.g. {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5, and an
// empty vector gives 0.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Whatever work changes in memory stays in the child, so the parent's state is the same after the
// call as before it.
std::uint64_t PeakMemoryOfChild(const std::function<void()>& work) {
    int pipeFds[2];
    // Without a pipe the child has no way to report, so 0 is returned, as for every other failure
    // below.
    if (::pipe(pipeFds) != 0) return 0;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        work();
        const std::uint64_t peak = ReadPeakResidentBytes();
        // The 8-byte figure is sent raw, since both ends run the same program; _exit then ends the
        // child without atexit handlers or flushing stdio buffers inherited from the parent, so
        // buffered output is not written a second time.
        const bool sent = ::write(pipeFds[1], &peak, sizeof peak) == sizeof peak;
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipeFds[1]);
    // Because the parent closed its write end, a child that dies before writing makes read return
    // 0 instead of blocking, and the peak comes back as 0; a failed fork also gives 0.
    std::uint64_t peak = 0;
    if (child < 0 || ::read(pipeFds[0], &peak, sizeof peak) != sizeof peak) peak = 0;
    ::close(pipeFds[0]);
    // Reaps the child so no zombie process is left; its exit status is not used.
    if (child > 0) ::waitpid(child, nullptr, 0);
    return peak;
}

ScratchFolder::ScratchFolder(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    // The process id in the name keeps benchmarks started side by side apart; an unset or empty
    // TMPDIR falls back to /tmp.
    path_ = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / (name + "-" + std::to_string(::getpid()));
    // Clears whatever an earlier process with the same id left behind, so the folder always starts
    // empty.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error_code overload is used so a failed removal is ignored rather than thrown out of a
    // destructor.
    std::filesystem::remove_all(path_, ignored);
}

void RgbaDecodeAndWrite(const std::filesystem::path& file, const std::filesystem::path& folder) {
    TIFF* tiff = TIFFOpen(file.c_str(), "r");
    if (!tiff) throw std::runtime_error("cannot open " + file.string());
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // The size comes from the first page, and the raster is allocated once for it and reused for
    // every page.
    std::vector<std::uint32_t> raster(std::size_t(width) * height);
    // Each file is these 54 zero bytes followed by the raster; at 2550 x 3300 that comes to 54 +
    // 33,660,000 bytes.
    std::uint8_t header[54] = {};
    const tdir_t pages = TIFFNumberOfDirectories(tiff);
    for (tdir_t page = 0; page < pages; ++page) {
        TIFFSetDirectory(tiff, page);
        // The final argument 0 lets TIFFReadRGBAImage keep going past decoding errors instead of
        // stopping at the first one.
        TIFFReadRGBAImage(tiff, width, height, raster.data(), 0);
        const std::string name = (folder / (std::to_string(page) + ".bmp")).string();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // Header and pixels go out in a single writev call, and a short write counts as a failure
        // just like an error does.
        iovec parts[2] = {{header, sizeof header}, {raster.data(), raster.size() * sizeof(std::uint32_t)}};
        const bool written = fd >= 0 && ::writev(fd, parts, 2) == ssize_t(parts[0].iov_len + parts[1].iov_len);
        // The descriptor is closed before any throw so a failed page leaves no open file behind.
        if (fd >= 0) ::close(fd);
        if (!written) throw std::runtime_error("cannot write " + name);
    }
    TIFFClose(tiff);
}

void EmptyFolder(const std::filesystem::path& folder) {
    // remove_all deletes the folder itself as well, so it has to be created again afterwards.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
}

void WriteFaxDocument(const std::filesystem::path& file, int pages, std::uint32_t width, std::uint32_t height) {
    Tiff tiff = CreateTiff(file);
    // Row bytes round the width up to whole bytes: 2550 pixels need 319 bytes, and the last 2 bits
    // are padding.
    std::vector<std::uint8_t> row((width + 7) / 8);
    for (int page = 0; page < pages; ++page) {
        StartPage(tiff.get(), width, height, page, pages);
        TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
        // With MINISWHITE a set bit is black, so a zero-filled row is blank paper.
        TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, height);
        const TextMarks text(width, height, page);
        for (std::uint32_t y = 0; y < height; ++y) {
            // The row is cleared for every line because ink bits are only ever ORed into it.
            std::fill(row.begin(), row.end(), 0);
            for (std::uint32_t x = 0; x < width; ++x)
                if (text.IsInk(x, y)) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
            WriteRow(tiff.get(), row, y);
        }
        // Ends this page's directory so the next StartPage fills a new one.
        if (!TIFFWriteDirectory(tiff.get())) throw std::runtime_error("cannot write a page");
    }
}

void WriteColourJpegDocument(const std::filesystem::path& file, int pages, std::uint32_t width,
                             std::uint32_t height) {
    Tiff tiff = CreateTiff(file);
    // Three interleaved bytes per pixel, red, green and blue.
    std::vector<std::uint8_t> row(std::size_t(width) * 3);
    for (int page = 0; page < pages; ++page) {
        StartPage(tiff.get(), width, height, page, pages);
        TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tiff.get(), TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
        TIFFSetField(tiff.get(), TIFFTAG_JPEGQUALITY, 75);
        // libtiff is handed RGB rows and converts them to YCbCr itself.
        TIFFSetField(tiff.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        // 16 rows make one row of 16 x 16 JPEG blocks under 2 x 2 subsampling.
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, 16);
        // Smooth colour areas: sums of a column and a row wave per channel.
        std::vector<std::array<int, 3>> across(width), down(height);
        // The waves are computed once per page, per column and per row for each channel, instead
        // of once per pixel; each stays within -60 to 60, and the channels differ in period and
        // phase.
        for (std::uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) across[x][c] = int(60 * std::sin(x / (200.0 + 90 * c) + page + c));
        for (std::uint32_t y = 0; y < height; ++y)
            for (int c = 0; c < 3; ++c) down[y][c] = int(60 * std::cos(y / (260.0 + 70 * c) + 2 * page + c));
        const TextMarks text(width, height, page);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                // Ink pixels are a flat dark grey of 30 in every channel.
                const bool ink = text.IsInk(x, y);
                // noise spans -8 to 8, so 128 + across + down + noise runs from 0 to 256 and the
                // clamp only ever trims the top.
                const int noise = int(Hash(x, y, page) % 17) - 8;
                for (int c = 0; c < 3; ++c)
                    row[3 * x + c] = ink ? 30 : std::uint8_t(std::clamp(128 + across[x][c] + down[y][c] + noise, 0, 255));
            }
            WriteRow(tiff.get(), row, y);
        }
        if (!TIFFWriteDirectory(tiff.get())) throw std::runtime_error("cannot write a page");
    }
}

void WritePaddedJpegPage(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
                         std::uint64_t stripBytes) {
    // Both passes set identical tags, so the copied strip matches the final file's tags; with
    // tables mode 0 the strip is a complete JPEG stream that begins with its start-of-image
    // marker.
    auto setTags = [&](TIFF* tiff) {
        StartPage(tiff, width, height, 0, 1);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
        TIFFSetField(tiff, TIFFTAG_JPEGTABLESMODE, 0);  // the tables in the strip
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 75);
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    };
    // The page encoded by libtiff first, its one strip then taken as stored.
    const std::filesystem::path encoded = file.string() + ".encoded";
    std::vector<std::uint8_t> strip;
    {
        // The scope closes the file before it is reopened for reading below.
        Tiff tiff = CreateTiff(encoded);
        setTags(tiff.get());
        std::vector<std::uint8_t> row(std::size_t(width) * 3);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) row[3 * x + c] = std::uint8_t(Hash(x / 8, y / 8, c));
            WriteRow(tiff.get(), row, y);
        }
        if (!TIFFWriteDirectory(tiff.get())) throw std::runtime_error("cannot write a page");
    }
    {
        Tiff tiff(TIFFOpen(encoded.c_str(), "r"));
        if (!tiff) throw std::runtime_error("cannot read " + encoded.string());
        // The strip's size as stored, read back raw with no decoding.
        strip.resize(TIFFGetStrileByteCount(tiff.get(), 0));
        if (TIFFReadRawStrip(tiff.get(), 0, strip.data(), tmsize_t(strip.size())) != tmsize_t(strip.size()))
            throw std::runtime_error("cannot read the strip of " + encoded.string());
    }
    std::filesystem::remove(encoded);
    // At least 4 bytes of room are needed for one segment's marker and length.
    if (stripBytes < strip.size() + 4) throw std::runtime_error("no room for a comment segment");

    // The strip is written in parts, each appended to the one before.
    Tiff tiff = CreateTiff(file);
    setTags(tiff.get());
    auto append = [&](const std::uint8_t* bytes, std::size_t count) {
        if (TIFFWriteRawStrip(tiff.get(), 0, const_cast<std::uint8_t*>(bytes), tmsize_t(count)) < 0)
            throw std::runtime_error("cannot write the strip");
    };
    append(strip.data(), 2);  // the start of image
    std::vector<std::uint8_t> segment(65537, 'c');  // marker, length, at most 65,533 bytes of text
    // room is what the padding must add so the whole strip comes to exactly stripBytes: 2 bytes of
    // start, room bytes of segments, then the remaining strip.size() - 2 bytes.
    for (std::uint64_t room = stripBytes - strip.size(); room > 0;) {
        std::size_t size = std::size_t(std::min<std::uint64_t>(room, segment.size()));
        // A segment that would leave 1 to 3 bytes over shrinks by 4, so the last segment gets 4 to
        // 7 bytes; room 65,539, for example, gives segments of 65,533 and then 6 bytes.
        if (room != size && room - size < 4) size -= 4;  // a segment takes 4 bytes at least
        segment[0] = 0xFF;
        segment[1] = 0xFE;
        // The big-endian length counts itself but not the marker: a full 65,537-byte segment
        // stores 65,535.
        segment[2] = std::uint8_t((size - 2) >> 8);
        segment[3] = std::uint8_t(size - 2);
        append(segment.data(), size);
        room -= size;
    }
    // The rest of the stream after its start of image.
    append(strip.data() + 2, strip.size() - 2);
    if (!TIFFWriteDirectory(tiff.get())) throw std::runtime_error("cannot write a page");
}

PlainFileReader::PlainFileReader(std::size_t capacity) {
    constexpr std::size_t kPage = 4096;
    // Rounds up past capacity to whole 4096-byte pages, as aligned_alloc needs a size that is a
    // multiple of the alignment; 4096 becomes 8192, and so does 5000.
    capacity_ = (capacity + kPage) / kPage * kPage;  // room to see the end of the file
    buffer_ = static_cast<std::uint8_t*>(std::aligned_alloc(kPage, capacity_));
    if (!buffer_) throw std::bad_alloc();
    std::memset(buffer_, 0, capacity_);  // faulted in once, before any timing
}

PlainFileReader::~PlainFileReader() { std::free(buffer_); }

std::size_t PlainFileReader::Read(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + file.string());
    std::size_t total = 0;
    // Reads until read returns 0; since capacity_ exceeds the capacity asked for, a file of
    // exactly that size still reaches end of file, and only a larger one fills the buffer and
    // throws.
    for (;;) {
        if (total == capacity_) throw std::runtime_error(file.string() + " is larger than the buffer");
        // Short reads are normal, so each call asks for the rest of the buffer after what is
        // already held.
        const ssize_t got = ::read(fd, buffer_ + total, capacity_ - total);
        if (got < 0) {
            ::close(fd);
            throw std::runtime_error("cannot read " + file.string());
        }
        if (got == 0) break;
        total += std::size_t(got);
    }
    ::close(fd);
    return total;
}

void PrintFigures(const std::string& what, double seconds, double baselineSeconds, std::uint64_t peakBytes,
                  std::uint64_t baselinePeakBytes) {
    // Times print in milliseconds and memory in decimal megabytes; a zero baseline time prints a
    // ratio of 0 instead of dividing by zero, and the memory difference keeps its sign.
    const double mb = 1e6;
    std::printf("%s\n", what.c_str());
    std::printf("  median time      %9.1f ms   baseline %9.1f ms   ratio %.3f\n", seconds * 1e3,
                baselineSeconds * 1e3, baselineSeconds > 0 ? seconds / baselineSeconds : 0.0);
    std::printf("  peak memory      %9.1f MB   baseline %9.1f MB   difference %+.1f MB\n", peakBytes / mb,
                baselinePeakBytes / mb, (double(peakBytes) - double(baselinePeakBytes)) / mb);
    // Flushed at once so each step's figures appear as soon as it is measured, even when stdout is
    // a pipe.
    std::fflush(stdout);
}

// A page of text: lines of words whose letters are vertical strokes and bars,
// in pure black on pure white, with margins of about an inch.
void WriteTextPageBitmap(const std::filesystem::path& path, unsigned seed) {
    platform::TBitmap page;
    page.SetPixelFormat(platform::TPixelFormat::pf32bit);
    page.SetSize(int(kPageWidth), int(kPageHeight));
    std::mt19937 random(seed);
    auto black = [&page](int left, int top, int width, int height) {
        // Each pixel is 4 bytes, so the span starts at byte 4 * left, and all four bytes of every
        // covered pixel are set to 0.
        for (int y = top; y < top + height; ++y) std::memset(page.ScanLine(y) + 4 * left, 0, std::size_t(4 * width));
    };
    // Lines sit every 50 rows, from row 300 down to 300 rows above the bottom edge; words start at
    // column 300, and a word that would cross within 300 columns of the right edge ends the line.
    for (int top = 300; top + 50 < int(kPageHeight) - 300; top += 50) {
        int x = 300;
        while (true) {
            // Word widths run from 40 to 199 pixels; the same seed always gives the same page.
            const int word = 40 + int(random() % 160);
            if (x + word > int(kPageWidth) - 300) break;
            // A letter every 14 pixels, each a 3 by 30 stroke with a 10 by 3 bar at its top or, at
            // random, in its bottom rows 27 to 29.
            for (int letter = x; letter + 10 <= x + word; letter += 14) {
                black(letter, top, 3, 30);
                black(letter, top + (random() % 2 ? 0 : 27), 10, 3);
            }
            // A 25-pixel space separates words.
            x += word + 25;
        }
    }
    page.SaveToFile(path);
}

void PrepareWindowEnvironment(const std::filesystem::path& scratch) {
    // Qt reads these when the application starts, so this must run before the QApplication exists;
    // on Unix Qt's temporary files follow TMPDIR, which keeps them inside the scratch folder that
    // is removed afterwards.
    qputenv("TMPDIR", QByteArray::fromStdString(scratch.string()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

void PrepareWindowApplication() {
    platform::Application::SetTitle(QStringLiteral("Folvane"));
    platform::SetCommandLineForTesting({});
    // NoUser takes the place of the interactive user, so every message box and dialog returns at
    // once.
    platform::InstallUserInteraction(std::make_unique<NoUser>());
}

}  // namespace bench
