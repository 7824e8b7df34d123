// Writes a small sample document for the demo: a multi-page TIFF of the kind the
// stand-in converter passes through unchanged (it is not a real .mdi file).
#include <cstdio>
#include <vector>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <tiffio.h>

namespace {

constexpr int PageWidth = 1275;   // letter size at 150 dpi
constexpr int PageHeight = 1650;

// Draws one page into an RGB888 image, three bytes per pixel, which is the layout `WritePage`
// reads. Colour pages also get antialiasing and four coloured bars.
QImage DrawPage(int number, bool colour) {
    QImage page(PageWidth, PageHeight, QImage::Format_RGB888);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing, colour);
    QFont title(QStringLiteral("Sans"));
    title.setPixelSize(48);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(100, 100, PageWidth - 200, 80), Qt::AlignLeft, QStringLiteral("Sample document, page %1").arg(number));
    QFont body(QStringLiteral("Serif"));
    body.setPixelSize(24);
    painter.setFont(body);
    const QString paragraph = QStringLiteral(
        "This page was made for the Folvane demo. It stands in for a scanned office document: "
        "lines of text, a figure and a page number, so that the thumbnails, the page display, "
        "the size steps, paging and scrolling can be tried without a real converter.");
    for (int block = 0; block < 6; ++block)
        painter.drawText(QRect(100, 240 + block * 200, PageWidth - 200, 180), Qt::TextWordWrap, paragraph);
    if (colour) {
        const QColor colours[] = {QColor(200, 40, 40), QColor(40, 160, 60), QColor(40, 80, 200), QColor(230, 180, 20)};
        // A negative height makes each bar grow upward from y = 1450, with heights of 80, 120, 160
        // and 200 pixels.
        for (int i = 0; i < 4; ++i) painter.fillRect(150 + i * 250, 1450, 180, -(80 + i * 40), colours[i]);
    }
    painter.drawText(QRect(0, PageHeight - 80, PageWidth, 40), Qt::AlignHCenter, QString::number(number));
    return page;
}

// Each call sets this page's tags and then writes its rows, so every call adds one page to the
// file.
void WritePage(TIFF* tif, const QImage& page, bool colour) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width());
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height());
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 150.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 150.0);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    if (colour) {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
        // An RGB888 row already has the 8-bit, three-sample contiguous layout, so each row is
        // passed on as it is. The `const_cast` is there only because `TIFFWriteScanline` takes a
        // non-const pointer.
        for (int y = 0; y < page.height(); ++y)
            TIFFWriteScanline(tif, const_cast<uchar*>(page.constScanLine(y)), uint32_t(y), 0);
    } else {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        // The whole page goes into one strip, which CCITT Group 4 compresses as a single block.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.height());
        // Eight pixels pack into each byte, so a 1275-pixel row needs (1275 + 7) / 8 = 160 bytes.
        std::vector<uint8_t> row((page.width() + 7) / 8);
        for (int y = 0; y < page.height(); ++y) {
            std::fill(row.begin(), row.end(), 0);
            const uchar* pixels = page.constScanLine(y);
            for (int x = 0; x < page.width(); ++x)
                if (pixels[3 * x] + pixels[3 * x + 1] + pixels[3 * x + 2] < 3 * 128) row[x / 8] |= uint8_t(0x80 >> (x % 8));
            TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
        }
    }
    // Closing the directory ends this page, so the next call starts a new one.
    TIFFWriteDirectory(tif);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    // The offscreen platform lets the tool run without a display. A `QGuiApplication` must still
    // exist before `QPainter` can draw text with fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    TIFF* tif = TIFFOpen(argv[1], "w");
    // Exit status 1 means the output could not be opened, and 2 means bad usage.
    if (!tif) return 1;
    for (int number = 1; number <= 4; ++number) {
        // Only page 2 is written in colour; the other pages are stored as 1-bit Group 4 images.
        const bool colour = number == 2;
        WritePage(tif, DrawPage(number, colour), colour);
    }
    TIFFClose(tif);
    return 0;
}
