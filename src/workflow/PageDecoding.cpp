#include "workflow/PageDecoding.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/ViewForms.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/UserInteraction.h"

namespace {

// Nothing here relies on libtiff's messages, and no page failure is reported.
void DiscardLibtiffMessages() {
    static const bool discarded = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandlerExt(nullptr);
        TIFFSetWarningHandlerExt(nullptr);
        return true;
    }();
    (void)discarded;
}

// The compressions this program reads. libtiff may carry more codecs (old-style
// JPEG, JBIG, LZMA, ZSTD, WebP, LERC, ...); pages in those stay white.
bool IsReadableCompression(std::uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_THUNDERSCAN:
    case COMPRESSION_NEXT:
    case COMPRESSION_JPEG:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_PIXARLOG:
    case COMPRESSION_SGILOG:
    case COMPRESSION_SGILOG24:
        return true;
    default:
        return false;
    }
}

// Decodes the current page into `raster`, the size.Width x size.Height pixel
// memory of a page bitmap whose first row is the bottom row.
void DecodeCurrentPage(TIFF* tiff, PageSize size, std::uint32_t* raster) {
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (!IsReadableCompression(compression)) return;
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0) return;

    if (width >= size.Width && height <= size.Height) {
        // libtiff places the page by its own height at the top of the raster and
        // writes at most size.Width pixels of each row.
        TIFFReadRGBAImage(tiff, size.Width, size.Height, raster, 0);
        return;
    }

    // A taller or narrower page: libtiff would write outside the raster. Only the
    // part that overlaps the bitmap's top-left corner is decoded (the first rows
    // libtiff delivers, the top ones of a page stored top-down), a narrower page
    // into rows of its own width that are then copied in.
    const std::uint32_t rows = std::min(height, size.Height);
    std::uint32_t* top = raster + std::size_t(size.Height - rows) * size.Width;
    std::vector<std::uint32_t> narrowRows;
    if (width < size.Width) narrowRows.assign(std::size_t(width) * rows, 0xFFFFFFFFu);

    char message[1024];  // libtiff's message buffer size
    TIFFRGBAImage image;
    if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&image, tiff, 0, message)) return;
    image.req_orientation = ORIENTATION_BOTLEFT;
    if (narrowRows.empty()) {
        TIFFRGBAImageGet(&image, top, size.Width, rows);
    } else {
        TIFFRGBAImageGet(&image, narrowRows.data(), width, rows);
        for (std::uint32_t row = 0; row < rows; ++row)
            std::memcpy(top + std::size_t(row) * size.Width, narrowRows.data() + std::size_t(row) * width,
                        std::size_t(width) * sizeof(std::uint32_t));
    }
    TIFFRGBAImageEnd(&image);
}

}  // namespace

void SwapRedBlue(std::int32_t width, std::int32_t height, void* pixels) {
    const std::uint32_t count = std::uint32_t(width) * std::uint32_t(height);
    auto* bytes = static_cast<std::uint8_t*>(pixels);
    for (std::uint32_t i = 0; i < count; ++i, bytes += 4) {
        std::uint32_t word;
        std::memcpy(&word, bytes, 4);
        word = (word & 0xFF00FF00u) | ((word & 0xFFu) << 16) | ((word >> 16) & 0xFFu);
        std::memcpy(bytes, &word, 4);
    }
}

std::unique_ptr<PageTiff> PageTiff::Open(const std::filesystem::path& file) {
    DiscardLibtiffMessages();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibtiffAllocation);
    TIFF* tiff = TIFFOpenExt(file.c_str(), "r", options);
    TIFFOpenOptionsFree(options);
    if (!tiff) return nullptr;
    return std::unique_ptr<PageTiff>(new PageTiff(tiff));
}

PageTiff::~PageTiff() { Close(); }

void PageTiff::Close() {
    if (tiff_) TIFFClose(tiff_);
    tiff_ = nullptr;
}

std::uint32_t PageTiff::PageCount() { return std::min<std::uint32_t>(TIFFNumberOfDirectories(tiff_), kMaxPages); }

PageSize PageTiff::CurrentPageSize() {
    PageSize size;
    TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &size.Width);
    TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &size.Height);
    return size;
}

void PageTiff::DecodePage(std::uint32_t index, PageSize size, platform::TBitmap& bitmap) {
    // After a failed selection libtiff's current page is undefined: decode nothing.
    const bool selected = TIFFSetDirectory(tiff_, index) != 0;

    const std::uint64_t pixelCount = std::uint64_t(size.Width) * size.Height;
    // The page bitmap file keeps its sizes in 32 bits (54 + 4 x pixels at most
    // 2^32 - 1); a bitmap it cannot hold is as good as one there is no memory for.
    if (pixelCount > (0xFFFFFFFFu - 54) / 4) throw platform::EOutOfMemory();
    const bool reused = bitmap.PixelFormat() == platform::TPixelFormat::pf32bit && bitmap.Bits() &&
                        std::uint32_t(bitmap.Width()) == size.Width && std::uint32_t(bitmap.Height()) == size.Height;
    bitmap.SetPixelFormat(platform::TPixelFormat::pf32bit);
    bitmap.SetWidth(pixelCount ? int(size.Width) : 0);
    bitmap.SetHeight(pixelCount ? int(size.Height) : 0);
    // A new bitmap starts white; one that held the previous page is made so.
    if (reused) std::memset(bitmap.Bits(), 0xFF, bitmap.ByteSize());
    // The bottom row starts the pixel memory; without pixels this raises.
    auto* raster = reinterpret_cast<std::uint32_t*>(bitmap.ScanLine(bitmap.Height() - 1));

    if (selected) DecodeCurrentPage(tiff_, size, raster);
    SwapRedBlue(std::int32_t(size.Width), std::int32_t(size.Height), raster);
}

void WritePageBitmaps(PageTiff& tiff, std::uint32_t pageCount, const std::filesystem::path& folder) {
    const PageSize size = tiff.CurrentPageSize();
    // One bitmap serves the pages in turn: fresh pixel memory for every page
    // costs more page faults than decoding a fax page takes.
    platform::TBitmap bitmap;
    for (std::uint32_t i = 0; i < pageCount; ++i) {
        tiff.DecodePage(i, size, bitmap);
        bitmap.SaveToFile(folder / (std::to_string(i) + ".bmp"));
    }
}

void TViewForm::ExtractPages() {
    if (FBusy) return;
    const std::filesystem::path tiffFile = platform::ToPath(FWorkTiff);
    if (!platform::FileExists(tiffFile)) return;
    std::unique_ptr<PageTiff> tiff = PageTiff::Open(tiffFile);
    if (!tiff) {
        platform::ShowErrorBox(QStringLiteral("Can not read thumbnails."));
        return;
    }
    FBusy = true;
    ShowStatus(QStringLiteral("Reading image ..."));

    // On every way out: the overlay goes, the file is closed, the guard is lifted.
    auto finish = [&] {
        ShowStatus(QString());
        tiff->Close();
        FBusy = false;
    };
    try {
        const std::uint32_t pageCount = tiff->PageCount();
        // Set before the first page, so that clearing the workspace also removes
        // the page bitmaps of a decoding that stopped half-way.
        FPageCount = qint32(pageCount);
        WritePageBitmaps(*tiff, pageCount, platform::ToPath(FWorkFolder));
    } catch (...) {
        finish();
        throw;
    }
    finish();
}
