#include "workflow/PageDecoding.h"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "app/ViewForms.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/FileStream.h"
#include "platform/Files.h"
#include "platform/PrivateFolder.h"
#include "platform/UserInteraction.h"
#include "workflow/BilevelPages.h"
#include "workflow/ColourPages.h"
#include "workflow/PageRows.h"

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

// libtiff's RGBA decoding with the byte exchange done on each block of pixels
// right after libtiff writes it, while the block is still in the cache; it
// counts the pixels written.
struct RgbaDecoding {
    TIFFRGBAImage Image;  // first: libtiff hands its address to the routines below
    tileContigRoutine PutContig = nullptr;
    tileSeparateRoutine PutSeparate = nullptr;
    // Grey pixels have equal red and blue: exchanging them changes nothing.
    bool Grey = false;
    std::uint64_t PixelsWritten = 0;

    static RgbaDecoding& Of(TIFFRGBAImage* image) { return *reinterpret_cast<RgbaDecoding*>(image); }

    // libtiff's put routines write h rows of w pixels from cp, a row being
    // w + toskew words after the one before.
    void Exchange(std::uint32_t* cp, std::uint32_t w, std::uint32_t h, std::int32_t toskew) {
        if (!Grey)
            for (std::uint32_t row = 0; row < h; ++row)
                SwapRedBlue(std::int32_t(w), 1, cp + std::ptrdiff_t(row) * (std::ptrdiff_t(w) + toskew));
        PixelsWritten += std::uint64_t(w) * h;
    }
    static void Contig(TIFFRGBAImage* image, std::uint32_t* cp, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                       std::uint32_t h, std::int32_t fromskew, std::int32_t toskew, unsigned char* pp) {
        Of(image).PutContig(image, cp, x, y, w, h, fromskew, toskew, pp);
        Of(image).Exchange(cp, w, h, toskew);
    }
    static void Separate(TIFFRGBAImage* image, std::uint32_t* cp, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                         std::uint32_t h, std::int32_t fromskew, std::int32_t toskew, unsigned char* r,
                         unsigned char* g, unsigned char* b, unsigned char* a) {
        Of(image).PutSeparate(image, cp, x, y, w, h, fromskew, toskew, r, g, b, a);
        Of(image).Exchange(cp, w, h, toskew);
    }
};

// Decodes the first `rows` rows of the current page, `width` pixels of each (at
// most the page's own), into `raster` (bottom row first), bytes exchanged, as
// TIFFReadRGBAImage does with stop-on-error off. Returns the pixels written.
std::uint64_t DecodeRgba(TIFF* tiff, std::uint32_t* raster, std::uint32_t width, std::uint32_t rows) {
    RgbaDecoding decoding;
    char message[1024];  // libtiff's message buffer size
    if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&decoding.Image, tiff, 0, message)) return 0;
    decoding.Image.req_orientation = ORIENTATION_BOTLEFT;
    decoding.Grey = decoding.Image.photometric == PHOTOMETRIC_MINISWHITE ||
                    decoding.Image.photometric == PHOTOMETRIC_MINISBLACK;
    if (decoding.Image.isContig) {
        decoding.PutContig = decoding.Image.put.contig;
        decoding.Image.put.contig = &RgbaDecoding::Contig;
    } else {
        decoding.PutSeparate = decoding.Image.put.separate;
        decoding.Image.put.separate = &RgbaDecoding::Separate;
    }
    TIFFRGBAImageGet(&decoding.Image, raster, width, rows);
    TIFFRGBAImageEnd(&decoding.Image);
    return decoding.PixelsWritten;
}

// The page bitmap file keeps its sizes in 32 bits (54 + 4 x pixels at most
// 2^32 - 1); a bitmap it cannot hold is as good as one there is no memory for.
bool FitsABitmapFile(PageSize size) { return std::uint64_t(size.Width) * size.Height <= (0xFFFFFFFFu - 54) / 4; }

TIFF* OpenTiff(const std::filesystem::path& file, std::uint64_t allocationBound) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(allocationBound));
    TIFF* tiff = TIFFOpenExt(file.c_str(), "r", options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

PageSize CurrentSize(TIFF* tiff) {
    PageSize size;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &size.Width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &size.Height);
    return size;
}

void FillWhite(std::uint32_t* pixels, std::size_t count) { std::fill_n(pixels, count, 0xFFFFFFFFu); }

// Makes `raster`, the size.Width x size.Height pixel memory of a page bitmap
// (bottom row first), show the current page with its bytes exchanged, placed at
// the top-left corner and cut to the bitmap, white elsewhere. `white` tells
// whether the raster is all white already; otherwise it holds an earlier page.
void DecodeCurrentPage(TIFF* tiff, PageSize size, std::uint32_t* raster, bool white) {
    const std::size_t pixels = std::size_t(size.Width) * size.Height;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (!IsReadableCompression(compression) || width == 0 || height == 0) {
        if (!white) FillWhite(raster, pixels);
        return;
    }

    // libtiff places a page by its own height and writes at most the raster's
    // width of each row; a taller or narrower page it would write outside the
    // raster. So only the part of the page that overlaps the bitmap's top-left
    // corner is decoded: the first rows libtiff delivers (the top ones of a page
    // stored top-down) at the top of the bitmap, the rows below a shorter page white.
    const std::uint32_t rows = std::min(height, size.Height);
    std::uint32_t* top = raster + std::size_t(size.Height - rows) * size.Width;
    if (width != size.Width) {
        // A page of another width is decoded at its own width, and the leftmost
        // columns of its rows kept: libtiff would write a narrower page outside
        // the raster, and shear a wider one where it skips the rest of each row
        // wrongly (a rest that is not a whole number of bytes of pixels of 1, 2
        // or 4 bits, or of YCbCr blocks; grey or palette pixels of several bytes).
        if (!white) FillWhite(raster, pixels);
        // Those rows are a block like libtiff's own, under the same bound: a
        // page whose rows would take more stays white.
        if (std::uint64_t(width) * rows > LibtiffAllocationBound(size) / 4) return;
        std::vector<std::uint32_t> ownRows(std::size_t(width) * rows, 0xFFFFFFFFu);
        DecodeRgba(tiff, ownRows.data(), width, rows);
        const std::size_t kept = std::min(width, size.Width);
        for (std::uint32_t row = 0; row < rows; ++row)
            std::memcpy(top + std::size_t(row) * size.Width, ownRows.data() + std::size_t(row) * width,
                        kept * sizeof(std::uint32_t));
        return;
    }
    if (!white) FillWhite(raster, std::size_t(top - raster));
    const std::uint64_t covered = std::uint64_t(size.Width) * rows;
    if (DecodeRgba(tiff, top, size.Width, rows) == covered || white) return;
    // libtiff left pixels of the page unwritten (a damaged page): they must be
    // white, not the earlier page's, so decode again onto white.
    FillWhite(top, covered);
    DecodeRgba(tiff, top, size.Width, rows);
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

std::uint64_t LibtiffAllocationBound(PageSize size) {
    const std::uint64_t bitmapBytes = FitsABitmapFile(size) ? 4 * std::uint64_t(size.Width) * size.Height : 0;
    return std::max<std::uint64_t>(kMaxLibtiffAllocation, 2 * bitmapBytes);
}

std::unique_ptr<PageTiff> PageTiff::Open(const std::filesystem::path& file) {
    DiscardLibtiffMessages();
    TIFF* tiff = OpenTiff(file, kMaxLibtiffAllocation);
    if (!tiff) return nullptr;
    // libtiff takes its bound when the file is opened, and the pages' size is
    // known only then: a document of larger pages is opened again with its own.
    const std::uint64_t bound = LibtiffAllocationBound(CurrentSize(tiff));
    if (bound > kMaxLibtiffAllocation) {
        TIFFClose(tiff);
        tiff = OpenTiff(file, bound);
        if (!tiff) return nullptr;
    }
    return std::unique_ptr<PageTiff>(new PageTiff(tiff));
}

PageTiff::PageTiff(TIFF* tiff) : tiff_(tiff), rows_(std::make_unique<PageRowWriter>()) {}

PageTiff::~PageTiff() { Close(); }

void PageTiff::Close() {
    if (tiff_) TIFFClose(tiff_);
    tiff_ = nullptr;
}

std::uint32_t PageTiff::PageCount() { return std::min<std::uint32_t>(TIFFNumberOfDirectories(tiff_), kMaxPages); }

PageSize PageTiff::CurrentPageSize() { return CurrentSize(tiff_); }

bool PageTiff::WritePlainPage(std::uint32_t index, PageSize size, const platform::FilePlace& file) {
    // A bitmap that cannot be made raises in DecodePage, before anything is written.
    if (size.Width == 0 || size.Height == 0 || !FitsABitmapFile(size)) return false;
    return TIFFSetDirectory(tiff_, index) &&
           (WriteBilevelPage(*rows_, tiff_, size, file) || WriteColourPage(*rows_, tiff_, size, file));
}

void PageTiff::DecodePage(std::uint32_t index, PageSize size, platform::TBitmap& bitmap) {
    // After a failed selection libtiff's current page is undefined: decode nothing.
    const bool selected = TIFFSetDirectory(tiff_, index) != 0;

    const std::uint64_t pixelCount = std::uint64_t(size.Width) * size.Height;
    if (!FitsABitmapFile(size)) throw platform::EOutOfMemory();
    // A new bitmap starts white; one of this size may still hold an earlier page.
    const bool reused = bitmap.PixelFormat() == platform::TPixelFormat::pf32bit && bitmap.Bits() &&
                        std::uint32_t(bitmap.Width()) == size.Width && std::uint32_t(bitmap.Height()) == size.Height;
    bitmap.SetPixelFormat(platform::TPixelFormat::pf32bit);
    bitmap.SetWidth(pixelCount ? int(size.Width) : 0);
    bitmap.SetHeight(pixelCount ? int(size.Height) : 0);
    // The bottom row starts the pixel memory; without pixels this raises.
    auto* raster = reinterpret_cast<std::uint32_t*>(bitmap.ScanLine(bitmap.Height() - 1));

    if (selected) DecodeCurrentPage(tiff_, size, raster, !reused);
    else if (reused) FillWhite(raster, pixelCount);
}

namespace {

// placeOf gives the place of each page bitmap file by its name.
template <typename PlaceOf>
void WritePages(PageTiff& tiff, std::uint32_t pageCount, PlaceOf placeOf) {
    const PageSize size = tiff.CurrentPageSize();
    // One bitmap serves the pages in turn: fresh pixel memory for every page
    // costs more page faults than decoding a fax page takes.
    platform::TBitmap bitmap;
    for (std::uint32_t i = 0; i < pageCount; ++i) {
        const platform::FilePlace file = placeOf(std::to_string(i) + ".bmp");
        if (tiff.WritePlainPage(i, size, file)) continue;
        tiff.DecodePage(i, size, bitmap);
        platform::TFileStream stream(file);
        bitmap.SaveToStream(stream);
        stream.Close();
    }
}

}  // namespace

void WritePageBitmaps(PageTiff& tiff, std::uint32_t pageCount, const std::filesystem::path& folder) {
    WritePages(tiff, pageCount, [&](const std::string& name) { return platform::FilePlace(folder / name); });
}

void WritePageBitmaps(PageTiff& tiff, std::uint32_t pageCount, const platform::PrivateFolder& folder) {
    WritePages(tiff, pageCount, [&](const std::string& name) {
        folder.DeleteFile(name);
        return folder.NewFile(name);
    });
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
    // The page bitmaps go into the folder found here to be our own, through its
    // descriptor: nothing put at its name meanwhile can receive them.
    const auto workspace = platform::PrivateFolder::Open(platform::ToPath(FWorkFolder));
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
        if (!workspace)
            throw platform::EFCreateError((platform::ToPath(FWorkFolder) / "0.bmp").string(),
                                          platform::SystemErrorText(EACCES));
        WritePageBitmaps(*tiff, pageCount, *workspace);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}
