#pragma once
// Decoding the converted multi-page TIFF into page bitmaps: 32-bit bitmaps of the
// first page's size, saved as 0.bmp, 1.bmp, ... in the workspace folder.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/FilePlace.h"

typedef struct tiff TIFF;

namespace platform {
class PrivateFolder;
class TBitmap;
}

// Exchanges byte 0 and byte 2 of each of width x height 32-bit words, in place:
// libtiff's red-green-blue-alpha becomes the bitmap's blue-green-red-alpha.
void SwapRedBlue(std::int32_t width, std::int32_t height, void* pixels);

// Every page bitmap of a document has the size of its first page.
struct PageSize {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
};

// libtiff's handles page numbers of 16 bits.
constexpr std::uint32_t kMaxPages = 65535;

// The largest block libtiff may allocate at once, so that a damaged file cannot
// exhaust memory: at least this, far more than a strip of a 600-dpi colour page
// needs, and more for a document of larger pages (see LibtiffAllocationBound).
constexpr std::size_t kMaxLibtiffAllocation = 256u << 20;

// The bound on libtiff's allocations for a document whose page bitmaps have
// `size`: enough for a page of that size stored as one strip of four 16-bit
// samples a pixel (twice its page bitmap), so that a page whose bitmap can be
// made decodes; a page that claims more than that is not decoded.
std::uint64_t LibtiffAllocationBound(PageSize size);

class PageRowWriter;

// A TIFF opened for decoding. libtiff's error and warning messages are discarded.
class PageTiff {
public:
    // Null when libtiff cannot open the file or read its first directory.
    static std::unique_ptr<PageTiff> Open(const std::filesystem::path& file);
    ~PageTiff();
    PageTiff(const PageTiff&) = delete;
    PageTiff& operator=(const PageTiff&) = delete;

    // Closes the file now; the destructor closes it otherwise.
    void Close();

    // The pages along the chain of directories (a looping chain ends at its first
    // repeat), at most kMaxPages; the current page stays the current one.
    std::uint32_t PageCount();
    // The current page's width and height; right after Open that is the first page.
    PageSize CurrentPageSize();

    // Makes page `index` the current one and, when it is a plain bilevel or colour
    // page of `size`, writes its page bitmap file straight from its rows
    // (BilevelPages.h, ColourPages.h), byte for byte what DecodePage and saving the
    // bitmap give. False when the page must go through DecodePage instead; nothing
    // is written then.
    bool WritePlainPage(std::uint32_t index, PageSize size, const platform::FilePlace& file);

    // Makes page `index` the current one and decodes it into `bitmap`, which
    // becomes a 32-bit bitmap of `size`, white where the page leaves it so (also
    // when it held an earlier page): the page is placed at the top-left corner
    // and cut to the bitmap. A page that
    // cannot be selected, whose compression is not one this program reads, that
    // libtiff cannot convert, or of another width whose rows at that width would
    // take more than LibtiffAllocationBound stays white; nothing is reported.
    // Raises "Out of memory" when such a bitmap cannot be had or could not be
    // saved (its file size has 32 bits), "Scan line index out of range" when it
    // has no pixels; both before anything is decoded.
    void DecodePage(std::uint32_t index, PageSize size, platform::TBitmap& bitmap);

private:
    explicit PageTiff(TIFF* tiff);
    TIFF* tiff_;
    std::unique_ptr<PageRowWriter> rows_;
};

// Decodes pages 0 to pageCount - 1 one after the other into one page bitmap,
// saved as folder/<index>.bmp before the next page replaces it; plain bilevel
// and colour pages go straight into their files instead. The page size is read
// from the current page (the first one) before anything is decoded. An error
// while a bitmap is made or saved ends the loop; the files saved before it stay.
void WritePageBitmaps(PageTiff& tiff, std::uint32_t pageCount, const std::filesystem::path& folder);
// The same into the workspace, through the folder found to be our own: each
// page bitmap is made new there (FilePlace::New), after whatever was at its name.
void WritePageBitmaps(PageTiff& tiff, std::uint32_t pageCount, const platform::PrivateFolder& folder);
