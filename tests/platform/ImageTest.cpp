#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "platform/Errors.h"
#include "platform/Image.h"
#include "platform/StretchedImage.h"
#include "support/Scratch.h"

using platform::TBitmap;
using platform::TImage;

namespace {

constexpr platform::TColor Red = 0x0000FF, Green = 0x00FF00, Blue = 0xFF0000, Yellow = 0x00FFFF;

// A 32-bit bitmap whose four quarters have different colours: red top-left,
// green top-right, blue bottom-left, yellow bottom-right.
std::unique_ptr<TBitmap> Quarters(int width, int height) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(platform::TPixelFormat::pf32bit);
    bitmap->SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->SetPixel(x, y, y < height / 2 ? (x < width / 2 ? Red : Green) : (x < width / 2 ? Blue : Yellow));
    return bitmap;
}

// The region drawn, in an image of its own with a margin that must stay as it
// was; null when the region lies outside the target.
QImage Stretched(const QImage& memory, QSize target, QRect region) {
    const QRect clipped = region & QRect(QPoint(0, 0), target);
    if (clipped.isEmpty()) return QImage();
    QImage canvas(clipped.size() + QSize(4, 4), QImage::Format_RGB32);
    canvas.fill(Qt::magenta);
    platform::DrawStretched(memory, target, region, canvas, QPoint(2, 2));
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (!QRect(QPoint(2, 2), clipped.size()).contains(x, y))
                EXPECT_EQ(canvas.pixel(x, y), QColor(Qt::magenta).rgb()) << "drawn outside at " << x << ", " << y;
    return canvas.copy(QRect(QPoint(2, 2), clipped.size()));
}

QRgb AsRgb(platform::TColor color) { return qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

TEST(ImageTest, AutoSizeTakesThePictureSizeWhileOn) {
    TImage image;
    EXPECT_EQ(image.size(), QSize(105, 105));
    image.SetPicture(Quarters(40, 30));
    EXPECT_EQ(image.size(), QSize(105, 105)) << "the bounds stay while AutoSize is off";
    image.SetAutoSize(true);
    EXPECT_EQ(image.size(), QSize(40, 30));
    image.SetWidth(300);
    EXPECT_EQ(image.Width(), 40);
    image.SetPicture(Quarters(7, 9));
    EXPECT_EQ(image.size(), QSize(7, 9));
    image.SetPicture(std::make_unique<TBitmap>());
    EXPECT_EQ(image.size(), QSize(0, 0)) << "an empty picture is 0 x 0";
    image.SetAutoSize(false);
    image.SetWidth(300);
    image.SetHeight(200);
    EXPECT_EQ(image.size(), QSize(300, 200));
}

TEST(ImageTest, AFailingLoadKeepsThePicture) {
    const auto folder = std::filesystem::temp_directory_path() / "folvane-image-test";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "not-a-bitmap.bmp") << "no bitmap here";
    TImage image;
    image.SetPicture(Quarters(4, 4));
    TBitmap* before = image.Picture();
    EXPECT_THROW(image.LoadPictureFromFile(folder / "missing.bmp"), platform::EFOpenError);
    EXPECT_THROW(image.LoadPictureFromFile(folder / "not-a-bitmap.bmp"), platform::EInvalidGraphic);
    EXPECT_EQ(image.Picture(), before);
    std::filesystem::remove_all(folder);
}

// The picture appears upright, stretched into the bounds, whether drawn larger
// or smaller than its natural size.
TEST(ImageTest, PaintsThePictureUprightAndStretched) {
    for (const QSize& bounds : {QSize(80, 60), QSize(23, 17), QSize(40, 30), QSize(200, 20)}) {
        SCOPED_TRACE(testing::Message() << bounds.width() << " x " << bounds.height());
        QWidget host;
        auto* image = new TImage(&host);
        image->SetPicture(Quarters(40, 30));
        image->SetStretch(true);
        image->setGeometry(QRect(QPoint(0, 0), bounds));
        host.resize(bounds + QSize(10, 10));
        const QImage shot = image->grab().toImage();
        ASSERT_EQ(shot.size(), bounds);
        const int w = bounds.width(), h = bounds.height();
        EXPECT_EQ(shot.pixel(w / 4, h / 4), AsRgb(Red));
        EXPECT_EQ(shot.pixel(3 * w / 4, h / 4), AsRgb(Green));
        EXPECT_EQ(shot.pixel(w / 4, 3 * h / 4), AsRgb(Blue));
        EXPECT_EQ(shot.pixel(3 * w / 4, 3 * h / 4), AsRgb(Yellow));
        EXPECT_EQ(shot.pixel(0, 0), AsRgb(Red));
        EXPECT_EQ(shot.pixel(w - 1, h - 1), AsRgb(Yellow));
    }
}

TEST(ImageTest, WithoutStretchPaintsAtNaturalSize) {
    QWidget host;
    auto* image = new TImage(&host);
    image->SetPicture(Quarters(40, 30));
    image->setGeometry(0, 0, 80, 60);
    const QImage shot = image->grab().toImage();
    EXPECT_EQ(shot.pixel(10, 7), AsRgb(Red));
    EXPECT_EQ(shot.pixel(30, 22), AsRgb(Yellow));
}

std::unique_ptr<TBitmap> Noise(int width, int height, std::uint32_t seed) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(platform::TPixelFormat::pf32bit);
    bitmap->SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bitmap->SetPixel(x, y, (seed = seed * 1103515245u + 12345u) >> 8);
    return bitmap;
}

// What a host of hostSize shows of a picture stretched to bounds at offset:
// the picture's part in view, stretched afresh.
QImage Expected(const TBitmap& picture, QSize bounds, QPoint offset, QSize hostSize) {
    const QRect seen = QRect(QPoint(0, 0), bounds) & QRect(-offset, hostSize);
    return Stretched(picture.MemoryImage(), bounds, seen);
}

// The control keeps what it drew, for repaints; whatever changes the picture,
// its bounds or the part in view must still show what a fresh drawing shows.
TEST(ImageTest, RepaintsShowWhatAFreshDrawingShows) {
    const auto folder = ScratchRoot() / "image-repaint";
    std::filesystem::create_directories(folder);
    Noise(300, 225, 1)->SaveToFile(folder / "a.bmp");
    Noise(300, 225, 2)->SaveToFile(folder / "b.bmp");
    TBitmap a, b;
    a.LoadFromFile(folder / "a.bmp");
    b.LoadFromFile(folder / "b.bmp");

    QWidget host;
    host.resize(50, 40);
    auto* image = new TImage(&host);
    image->SetStretch(true);
    image->LoadPictureFromFile(folder / "a.bmp");
    image->setGeometry(0, 0, 200, 150);
    auto shown = [&] { return host.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    EXPECT_EQ(shown(), Expected(a, {200, 150}, {0, 0}, host.size()));
    EXPECT_EQ(shown(), Expected(a, {200, 150}, {0, 0}, host.size())) << "repainted";
    // Scrolled: partly kept, partly new.
    image->move(-30, -20);
    EXPECT_EQ(shown(), Expected(a, {200, 150}, {-30, -20}, host.size())) << "moved";
    image->move(-60, -5);
    EXPECT_EQ(shown(), Expected(a, {200, 150}, {-60, -5}, host.size())) << "moved back down";
    // Another picture of the same size, loaded into the same bitmap.
    image->LoadPictureFromFile(folder / "b.bmp");
    EXPECT_EQ(shown(), Expected(b, {200, 150}, {-60, -5}, host.size())) << "another picture";
    // Other bounds.
    image->SetWidth(170);
    EXPECT_EQ(shown(), Expected(b, {170, 150}, {-60, -5}, host.size())) << "narrower";
    image->SetStretch(false);
    EXPECT_EQ(shown(), Expected(b, {300, 225}, {-60, -5}, host.size())) << "natural size";
}

// Thin strokes drawn smaller than natural size keep their weight as grey
// instead of vanishing between sampled pixels.
TEST(DrawStretchedTest, ThinLinesStayVisibleWhenDrawnSmaller) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(platform::TPixelFormat::pf32bit);
    bitmap.SetSize(400, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 400; x += 4) bitmap.SetPixel(x, y, platform::clBlack);  // one black column in four
    const QImage drawn = Stretched(bitmap.MemoryImage(), QSize(100, 10), QRect(0, 0, 100, 10));
    ASSERT_EQ(drawn.size(), QSize(100, 10));
    for (int x = 0; x < 100; ++x) EXPECT_EQ(qGray(drawn.pixel(x, 5)), 191) << x;  // 3/4 white
}

TEST(DrawStretchedTest, APartEqualsTheSameRegionOfTheWhole) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(platform::TPixelFormat::pf24bit);
    bitmap.SetSize(97, 61);
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 97; ++x) bitmap.SetPixel(x, y, platform::TColor(x * 37 + y * 11) * 2654435761u);
    for (const QSize& target : {QSize(40, 25), QSize(97, 61), QSize(300, 200), QSize(50, 150)}) {
        const QRect whole(QPoint(0, 0), target);
        const QImage all = Stretched(bitmap.MemoryImage(), target, whole);
        for (const QRect& part : {QRect(3, 5, 17, 9), QRect(0, target.height() - 4, target.width(), 4)}) {
            EXPECT_EQ(Stretched(bitmap.MemoryImage(), target, part), all.copy(part))
                << target.width() << " x " << target.height();
        }
        // Outside the target nothing is drawn.
        EXPECT_TRUE(Stretched(bitmap.MemoryImage(), target, QRect(target.width(), 0, 5, 5)).isNull());
    }
}

// The source pixels [first, last) under target pixel i of a side stretched from
// source to target: those it covers when drawn smaller, else the one under its centre.
std::pair<int, int> Covered(std::int64_t i, std::int64_t source, std::int64_t target) {
    std::int64_t first = i * source / target, last = (i + 1) * source / target;
    if (last <= first) {
        first = std::min((2 * i + 1) * source / (2 * target), source - 1);
        last = first + 1;
    }
    return {int(first), int(last)};
}

// Each channel of a drawn pixel is the mean of the source pixels it covers,
// sum x (1 / rows) x (1 / columns) in double precision, rounded half up: at
// every scale, drawn larger or smaller, a part or the whole, 24 or 32 bits.
TEST(DrawStretchedTest, EveryPixelIsTheRoundedMeanOfThePixelsItCovers) {
    for (const platform::TPixelFormat format : {platform::TPixelFormat::pf24bit, platform::TPixelFormat::pf32bit}) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(format);
        bitmap.SetSize(163, 617);
        std::uint32_t noise = 99;
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width(); ++x) bitmap.SetPixel(x, y, (noise = noise * 1103515245u + 12345u) >> 8);
        const QSize targets[] = {{163, 617}, {110, 415}, {82, 309}, {81, 308}, {54, 200}, {20, 77},
                                 {9, 2},     {1, 1},     {300, 900}, {163, 1500}, {120, 617}};
        for (const QSize& target : targets) {
            SCOPED_TRACE(testing::Message() << bitmap.BitsPerPixel() << " bits to " << target.width() << " x "
                                            << target.height());
            const QRect part(target.width() / 3, target.height() / 4, target.width() / 2 + 1, target.height() / 3 + 1);
            for (const QRect& region : {QRect(QPoint(0, 0), target), part}) {
                const QImage drawn = Stretched(bitmap.MemoryImage(), target, region);
                ASSERT_EQ(drawn.size(), region.size());
                for (int y = 0; y < region.height(); ++y) {
                    const auto [top, bottom] = Covered(region.top() + y, bitmap.Height(), target.height());
                    for (int x = 0; x < region.width(); ++x) {
                        const auto [left, right] = Covered(region.left() + x, bitmap.Width(), target.width());
                        std::int64_t blue = 0, green = 0, red = 0;
                        for (int sy = top; sy < bottom; ++sy)
                            for (int sx = left; sx < right; ++sx) {
                                const platform::TColor c = bitmap.Pixel(sx, sy);
                                red += c & 0xFF;
                                green += (c >> 8) & 0xFF;
                                blue += (c >> 16) & 0xFF;
                            }
                        const double scale = (1.0 / (bottom - top)) * (1.0 / (right - left));
                        const auto mean = [scale](std::int64_t sum) { return int(double(sum) * scale + 0.5); };
                        ASSERT_EQ(drawn.pixel(x, y), qRgb(mean(red), mean(green), mean(blue)))
                            << "pixel " << region.left() + x << ", " << region.top() + y;
                    }
                }
            }
        }
    }
}

}  // namespace
