/*
 * Builds 32-bit test pages from a function of each pixel's position and gives the export tests
 * file, decoding and measuring helpers. NoisyPage, PhotoLikePage and BilevelPage all pass a colour
 * lambda to MakePage. MakePage asks for the pixels row by row, left to right, so a lambda with
 * state sees the same order each time. ReadBytes and WriteBytes move whole files as byte vectors.
 * Psnr compares a page against what DecodeWithQt read back, and the two endian readers pull header
 * fields out of written files.
 */
#include "ExportTestSupport.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

#include <algorithm>

#include "platform/Files.h"

std::unique_ptr<platform::TBitmap> MakePage(int width, int height, const std::function<Rgba(int, int)>& colour) {
    auto page = std::make_unique<platform::TBitmap>();
    page->SetPixelFormat(platform::TPixelFormat::pf32bit);
    page->SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = page->ScanLine(y);
        // The format is set to 32 bits first, so each pixel takes four bytes and p steps by 4.
        // They are stored blue, green, red, fourth.
        for (int x = 0; x < width; ++x, p += 4) {
            const Rgba c = colour(x, y);
            p[0] = c.Blue;
            p[1] = c.Green;
            p[2] = c.Red;
            p[3] = c.Fourth;
        }
    }
    return page;
}

std::unique_ptr<platform::TBitmap> NoisyPage(int width, int height, unsigned seed) {
    // The generator is captured by reference and advances once per pixel in MakePage's row order,
    // so one seed and one size always give the same page.
    std::mt19937 random(seed);
    return MakePage(width, height, [&](int, int) {
        const std::uint32_t v = random();
        // The low byte of each draw becomes red, the next green, then blue, with the top byte as
        // the fourth.
        return Rgba{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    });
}

std::unique_ptr<platform::TBitmap> PhotoLikePage(int width, int height, std::uint8_t fourth) {
    return MakePage(width, height, [&](int x, int y) {
        // u and v are the fractions across and down, in [0, 1). level clamps to [0, 1] and rounds
        // to 0..255, e.g. 0.5 gives lround(127.5) = 128.
        const double u = double(x) / width, v = double(y) / height;
        const auto level = [](double f) { return std::uint8_t(std::lround(std::clamp(f, 0.0, 1.0) * 255)); };
        return Rgba{level(0.5 + 0.4 * std::sin(6 * u + 2 * v)), level(0.3 + 0.5 * v + 0.1 * std::cos(9 * u)),
                    level(0.7 - 0.4 * u * v + 0.1 * std::sin(7 * v)), fourth};
    });
}

std::unique_ptr<platform::TBitmap> BilevelPage(int width, int height, std::uint8_t fourth) {
    return MakePage(width, height, [&](int x, int y) {
        // Lines of "text": short dark strokes in bands, white margins between.
        const bool ink = (y / 12) % 3 == 1 && x > width / 10 && x < width * 9 / 10 && ((x * 7 + y * 3) / 5) % 4 != 0;
        const std::uint8_t v = ink ? 0 : 255;
        return Rgba{v, v, v, fourth};
    });
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file. A file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

QImage DecodeWithQt(const std::filesystem::path& path) {
    QImage image(platform::FromPath(path));
    // A null image, from a file Qt could not read, is returned as it is. Any other is converted so
    // pixel() gives 0xAARRGGBB.
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

double Psnr(const platform::TBitmap& page, const QImage& decoded) {
    double squares = 0;
    for (int y = 0; y < page.Height(); ++y)
        for (int x = 0; x < page.Width(); ++x) {
            const platform::TColor c = page.Pixel(x, y);
            const QRgb d = decoded.pixel(x, y);
            // The page colour holds red in its low byte, then green, then blue. Alpha plays no
            // part.
            const int dr = int(c & 0xFF) - qRed(d), dg = int((c >> 8) & 0xFF) - qGreen(d),
                      db = int((c >> 16) & 0xFF) - qBlue(d);
            squares += dr * dr + dg * dg + db * db;
        }
    // The mean is taken over three channels of every pixel, and the decoded image must be at least
    // the page's size. An MSE of 6.5 gives 10·log10(65025 / 6.5) ≈ 40.0 dB. Identical colours give
    // infinity.
    const double mse = squares / (3.0 * page.Width() * page.Height());
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
    // For example, bytes 00 00 01 2C give 300.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
// For example, bytes 2C 01 give 300.
int LittleEndian16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
