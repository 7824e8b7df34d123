#include "workflow/PageRows.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/FileStream.h"

namespace {

constexpr std::uint32_t kHeaderSize = 54;
// Bytes handed to the kernel at once: small enough to stay in the cache between
// being made and being written, large enough to keep the calls few; a whole
// number of memory pages, so that every write after the first starts on one.
constexpr std::size_t kBandBytes = 256 * 1024;
// Rows decoded in place start this far into the band, a memory page in, with
// room before them for the header.
constexpr std::size_t kHeaderRoom = 4096;

void PutHeader(std::uint8_t* header, PageSize size) {
    auto put32 = [](std::uint8_t* p, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
    };
    const std::uint32_t pixelBytes = 4 * size.Width * size.Height;
    std::memset(header, 0, kHeaderSize);
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, kHeaderSize + pixelBytes);
    put32(header + 10, kHeaderSize);
    put32(header + 14, 40);
    put32(header + 18, size.Width);
    put32(header + 22, size.Height);
    header[26] = 1;   // planes
    header[28] = 32;  // bits per pixel
    put32(header + 34, pixelBytes);
}

}  // namespace

StripPageTags ReadStripPageTags(TIFF* tiff) {
    StripPageTags tags;
    tags.Tiled = TIFFIsTiled(tiff) != 0;
    tags.HasPhotometric = TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &tags.Photometric) != 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &tags.Width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &tags.Height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &tags.Bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &tags.Samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &tags.Orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &tags.Compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &tags.Planar);
    std::uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &tags.ExtraSamples, &extraTypes);
    return tags;
}

bool RgbaRouteTakes(TIFF* tiff) {
    char message[1024];  // libtiff's message buffer size
    return TIFFRGBAImageOK(tiff, message) != 0;
}

// A page-aligned buffer of one band and the row that may run past it.
struct PageRowWriter::Band {
    std::uint8_t* Bytes = nullptr;
    std::size_t Capacity = 0;
    ~Band() { std::free(Bytes); }
    bool Reserve(std::size_t capacity) {
        if (capacity <= Capacity) return true;
        std::free(Bytes);
        Bytes = static_cast<std::uint8_t*>(std::aligned_alloc(4096, (capacity + 4095) / 4096 * 4096));
        Capacity = Bytes ? capacity : 0;
        return Bytes != nullptr;
    }
};

PageRowWriter::PageRowWriter() : band_(std::make_unique<Band>()) {}
PageRowWriter::~PageRowWriter() = default;

bool PageRowWriter::Write(TIFF* tiff, PageSize size, std::size_t rowBytes, const platform::FilePlace& file,
                          const RowMaker& makeRow) {
    std::uint16_t subsamplingHor = 0, subsamplingVer = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &subsamplingHor, &subsamplingVer);
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const tmsize_t stripSize = TIFFStripSize(tiff);
    const std::size_t pixelBytes = 4 * std::size_t(size.Width);
    if (subsamplingVer == 0 || rowsPerStrip == 0 || TIFFScanlineSize(tiff) != tmsize_t(rowBytes) || stripSize <= 0 ||
        !band_->Reserve(kBandBytes + pixelBytes) || !strip_.Reserve(std::size_t(stripSize)))
        return false;
    std::memset(strip_.Bytes(), 0, std::size_t(stripSize));
    return WritePageFile(file, size, [&](platform::TFileStream& stream) {
        return WriteStrips(tiff, size, rowBytes, rowsPerStrip, subsamplingVer, stream, makeRow);
    });
}

template <typename WriteRows>
bool PageRowWriter::WritePageFile(const platform::FilePlace& file, PageSize size, WriteRows writeRows) {
    bool complete = false;
    {
        platform::TFileStream stream(file, kHeaderSize + 4 * std::uint64_t(size.Width) * size.Height);
        complete = writeRows(stream);
        if (complete) stream.Close();
    }
    if (!complete) file.Delete();
    return complete;
}

bool PageRowWriter::WriteDecoded(PageSize size, std::uint32_t rowsPerStrip, const platform::FilePlace& file,
                                 StripRowSource& source) {
    const std::size_t pixelBytes = 4 * std::size_t(size.Width);
    const std::uint32_t bandRows = std::uint32_t(std::max<std::size_t>(1, kBandBytes / pixelBytes));
    if (rowsPerStrip == 0 || !band_->Reserve(kHeaderRoom + bandRows * pixelBytes)) return false;
    std::uint8_t* const rowsStart = band_->Bytes + kHeaderRoom;
    std::vector<std::uint8_t*> targets(bandRows);
    return WritePageFile(file, size, [&](platform::TFileStream& stream) {
        for (std::uint32_t row = 0, strip = 0; row < size.Height; ++strip) {
            const std::uint32_t rows = std::min(rowsPerStrip, size.Height - row);
            if (!source.StartStrip(strip, rows)) return false;
            for (std::uint32_t done = 0; done < rows;) {
                const std::uint32_t count = std::min(bandRows, rows - done);
                // The file's rows run bottom-up: these rows take one stretch of
                // it, the last one first. The stretch of the page's last rows
                // follows the header, written with them.
                for (std::uint32_t i = 0; i < count; ++i)
                    targets[i] = rowsStart + std::size_t(count - 1 - i) * pixelBytes;
                if (!source.ReadRows(targets.data(), count)) return false;
                done += count;
                const std::uint64_t rowsBelow = size.Height - row - done;
                const std::uint8_t* from = rowsStart;
                std::size_t bytes = count * pixelBytes;
                std::uint64_t start = kHeaderSize + rowsBelow * pixelBytes;
                if (rowsBelow == 0) {
                    from -= kHeaderSize;
                    PutHeader(band_->Bytes + kHeaderRoom - kHeaderSize, size);
                    bytes += kHeaderSize;
                    start = 0;
                }
                stream.Seek(start);
                stream.WriteBuffer(from, bytes);
            }
            if (!source.EndStrip()) return false;
            row += rows;
        }
        return true;
    });
}

// The RGBA route reads strip after strip into one buffer of libtiff's strip size,
// zeroed once per page, asking for the rows it needs rounded up to the vertical
// subsampling (which libtiff then cuts to the strip). A strip that decodes only in
// part may leave rows of the strip before it in that buffer: the same happens here.
bool PageRowWriter::WriteStrips(TIFF* tiff, PageSize size, std::size_t rowBytes, std::uint32_t rowsPerStrip,
                                std::uint16_t subsamplingVer, platform::TFileStream& stream,
                                const RowMaker& makeRow) {
    const std::size_t pixelBytes = 4 * std::size_t(size.Width);
    std::uint8_t* band = band_->Bytes;
    for (std::uint32_t row = 0, rows = 0; row < size.Height; row += rows) {
        rows = std::min(rowsPerStrip - row % rowsPerStrip, size.Height - row);
        std::uint64_t asked = rows;
        if (asked % subsamplingVer) asked += subsamplingVer - asked % subsamplingVer;
        asked += row % rowsPerStrip;
        if (asked > std::uint64_t(std::numeric_limits<tmsize_t>::max()) / rowBytes) return false;
        if (TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, row, 0), strip_.Bytes(),
                                 tmsize_t(asked * rowBytes)) == -1)
            return false;

        // The file's rows run bottom-up: the strip's rows take one stretch of it,
        // its last row first. The stretch of the page's last rows follows the
        // header, which starts the band then, so that every write but the last
        // one of that stretch ends on a whole number of bands.
        const std::uint8_t* first = strip_.Bytes() + std::size_t(row % rowsPerStrip) * rowBytes;
        std::size_t filled = 0;
        std::uint64_t start = kHeaderSize + std::uint64_t(size.Height - row - rows) * pixelBytes;
        if (start == kHeaderSize) {
            PutHeader(band, size);
            filled = kHeaderSize;
            start = 0;
        }
        stream.Seek(start);
        for (std::uint32_t i = rows; i-- > 0;) {
            makeRow(first + std::size_t(i) * rowBytes, band + filled);
            filled += pixelBytes;
            if (filled >= kBandBytes) {
                stream.WriteBuffer(band, kBandBytes);
                filled -= kBandBytes;
                std::memmove(band, band + kBandBytes, filled);
            }
        }
        stream.WriteBuffer(band, filled);
    }
    return true;
}
