// Arbitrary bytes as the converted TIFF, decoded page by page into page bitmaps
// and saved, the way the open does it. A page that the plain route (bilevel or
// colour pages) writes must come out byte for byte as the RGBA route saves it.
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

// Files in memory, opened by name like the real ones: the input TIFF and the
// page bitmap file of each route.
struct MemoryFile {
    int Descriptor;
    std::string Name;
    explicit MemoryFile(const char* what)
        : Descriptor(memfd_create(what, 0)), Name("/proc/self/fd/" + std::to_string(Descriptor)) {}
    std::string Contents() const {
        std::string bytes(std::size_t(lseek(Descriptor, 0, SEEK_END)), '\0');
        if (pread(Descriptor, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())) __builtin_trap();
        return bytes;
    }
};
const MemoryFile& Input() {
    static const MemoryFile file("tiff-input");
    return file;
}
const MemoryFile& PlainRouteFile() {
    static const MemoryFile file("plain-route");
    return file;
}
const MemoryFile& RgbaRouteFile() {
    static const MemoryFile file("rgba-route");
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
            const bool plain = tiff->WritePlainPage(i, pageSize, PlainRouteFile().Name);
            tiff->DecodePage(i, pageSize, bitmap);
            bitmap.SaveToFile(RgbaRouteFile().Name);
            if (plain && PlainRouteFile().Contents() != RgbaRouteFile().Contents()) __builtin_trap();
        }
    } catch (const platform::EPlatformError&) {
        // "Out of memory" and "Scan line index out of range" are expected.
    }
    return 0;
}
