// Arbitrary bytes as the converted TIFF, decoded page by page into page bitmaps
// and saved, the way the open does it.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "workflow/PageDecoding.h"

namespace {

// Limits that keep one input fast; the decoding itself has none of them.
constexpr std::uint64_t kMaxPixels = 1u << 22;  // a 16 MB page bitmap
constexpr std::uint32_t kMaxPagesDecoded = 8;

// The input goes into a file in memory, opened by name like the real TIFF.
struct InputFile {
    int Descriptor;
    std::string Name;
};
const InputFile& Input() {
    static const InputFile file = [] {
        const int fd = memfd_create("tiff-input", 0);
        return InputFile{fd, "/proc/self/fd/" + std::to_string(fd)};
    }();
    return file;
}

void Store(const std::uint8_t* data, std::size_t size) {
    const int fd = Input().Descriptor;
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Store(data, size);
    auto tiff = PageTiff::Open(Input().Name);
    if (!tiff) return 0;
    const std::uint32_t pageCount = tiff->PageCount();
    const PageSize pageSize = tiff->CurrentPageSize();
    const std::uint64_t pixels = std::uint64_t(pageSize.Width) * pageSize.Height;
    // Page bitmaps too large for their file raise before any allocation: keep
    // those; skip sizes that would merely be slow.
    if (pixels > kMaxPixels && pixels <= (0xFFFFFFFFu - 54) / 4) return 0;
    try {
        platform::TBitmap bitmap;  // one for all pages, as the open does
        for (std::uint32_t i = 0; i < std::min(pageCount, kMaxPagesDecoded); ++i) {
            tiff->DecodePage(i, pageSize, bitmap);
            bitmap.SaveToFile("/dev/null");
        }
    } catch (const platform::EPlatformError&) {
        // "Out of memory" and "Scan line index out of range" are expected.
    }
    return 0;
}
