#include "export/PageRefusal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <jpeglib.h>

#include "export/GifWriter.h"

namespace {

constexpr std::streamsize kSizeFieldsEnd = 26;  // file header, info header size, width, height

std::int64_t Signed32(const unsigned char* p) {
    return std::int32_t(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                        (std::uint32_t(p[3]) << 24));
}

// True when the bitmap's width or height is above largestSide.
bool LargerThan(const std::filesystem::path& pageFile, std::int64_t largestSide) {
    unsigned char header[kSizeFieldsEnd];
    std::ifstream in(pageFile, std::ios::binary);
    // A file that is no bitmap is left to the conversion, which reports it.
    if (!in.read(reinterpret_cast<char*>(header), sizeof header) || header[0] != 'B' || header[1] != 'M')
        return false;
    const std::int64_t width = Signed32(header + 18);
    const std::int64_t height = std::llabs(Signed32(header + 22));  // negative for top-down rows
    return width > largestSide || height > largestSide;
}

}  // namespace

QString PageRefusal(const std::filesystem::path& pageFile, const QString& extension) {
    if (extension == ".tif") return {};
    std::error_code error;
    if (std::filesystem::file_size(pageFile, error) == 0 && !error)
        return QStringLiteral("This page is empty (0 x 0 pixels): there is no image to save.");
    if (extension == ".gif" && LargerThan(pageFile, kLargestGifSide)) return QString::fromLatin1(kPageTooLargeForGif);
    // libjpeg stops with an error on any side above its own limit.
    if (extension == ".jpg" && LargerThan(pageFile, JPEG_MAX_DIMENSION))
        return QStringLiteral("The page is too large for a JPG file: a JPG image is at most %1 pixels wide and high.")
            .arg(JPEG_MAX_DIMENSION);
    return {};
}
