#include "export/PictureReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QImage>
#include <QImageReader>

#include "platform/Errors.h"
#include "platform/Files.h"

void LoadPicture(const std::filesystem::path& fileName, const char* format, platform::TBitmap& bitmap) {
    // The reader gives no reason for a file it cannot open; the system does.
    std::FILE* probe = std::fopen(fileName.c_str(), "rb");
    if (!probe) throw platform::EFOpenError(fileName.string(), platform::SystemErrorText(errno));
    std::fclose(probe);
    QImageReader reader(platform::FromPath(fileName), format);
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) throw platform::EInvalidGraphic();

    // QImage's RGB32 memory is blue, green, red and 0xFF: the 32-bit pixel layout.
    bitmap.SetSize(0, 0);
    bitmap.SetPixelFormat(platform::TPixelFormat::pf32bit);
    bitmap.SetSize(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bitmap.ScanLine(y), image.constScanLine(y), std::size_t(image.width()) * 4);
}
