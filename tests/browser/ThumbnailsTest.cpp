#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QListWidgetItem>

#include "browser/Resample.h"
#include "platform/Bitmap.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/ImageList.h"
#include "platform/ListView.h"
#include "support/WindowFixture.h"

using platform::TBitmap;
using platform::TListView;

namespace {

enum class FileKind { Page, Patterned, Missing, Empty, Corrupt };

struct PageFile {
    FileKind kind;
    int width = 0, height = 0;
};
PageFile Page(int width, int height) { return {FileKind::Page, width, height}; }
PageFile Patterned(int width, int height) { return {FileKind::Patterned, width, height}; }
const PageFile Missing{FileKind::Missing};
const PageFile Empty{FileKind::Empty};
const PageFile Corrupt{FileKind::Corrupt};

// A white 32-bit page with a few black "text lines" in its upper left part, away
// from every edge that a thumbnail's frame or cut could reach.
void WritePage(const std::filesystem::path& path, int width, int height) {
    TBitmap page;
    page.SetPixelFormat(platform::TPixelFormat::pf32bit);
    page.SetSize(width, height);
    const int left = width / 10, length = width / 5, lineHeight = std::max(1, height / 100);
    for (int line = 0; line < 4; ++line) {
        const int top = height / 10 + line * 3 * lineHeight;
        for (int y = top; y < top + lineHeight && y < height; ++y)
            std::memset(page.ScanLine(y) + 4 * left, 0, std::size_t(4 * length));
    }
    page.SaveToFile(path);
}

// A 32-bit page whose every pixel counts: channels that change from pixel to
// pixel at differing rates (so any shift of a block boundary changes the block's
// mean), behind a margin along the left edge, white in the upper half and light
// blue in the lower. The thumbnail's left column thus holds two shades, and which
// one its bottom-left pixel makes transparent depends on where it was cut.
void WritePatternedPage(const std::filesystem::path& path, int width, int height) {
    TBitmap page;
    page.SetPixelFormat(platform::TPixelFormat::pf32bit);
    page.SetSize(width, height);
    const int margin = width / 25;
    for (int y = height / 2; y < height; ++y)
        for (int x = 0; x < margin; ++x) page.SetPixel(x, y, 0xF0DCC8);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* pixel = page.ScanLine(y) + 4 * margin;
        for (int x = margin; x < width; ++x, pixel += 4) {
            pixel[0] = std::uint8_t(x + 2 * y);
            pixel[1] = std::uint8_t(3 * x ^ y);
            pixel[2] = std::uint8_t((x * y) >> 5);
            pixel[3] = 0;
        }
    }
    page.SaveToFile(path);
}

struct Lines {
    bool left, top, right, bottom;
};
constexpr Lines AllLines{true, true, true, true};
constexpr Lines NoRight{true, true, false, true};
constexpr Lines NoBottom{true, true, true, false};

struct ExpectedItem {
    int pageIndex;
    Lines lines;
};

struct DocumentCase {
    const char* name;
    std::vector<PageFile> pages;
    int boxWidth, boxHeight;
    std::vector<ExpectedItem> items;
};

constexpr QRgb OpaqueBlack = 0xFF000000;

// One frame line: all of it black, or none of it between the lines across it.
void ExpectLine(const QImage& image, bool present, bool vertical, int at, const char* which) {
    const int length = vertical ? image.height() : image.width();
    int black = 0, total = 0;
    for (int i = present ? 1 : 2; i < (present ? length : length - 1); ++i) {
        const QRgb pixel = vertical ? image.pixel(at, i) : image.pixel(i, at);
        black += pixel == OpaqueBlack;
        ++total;
    }
    if (present) EXPECT_EQ(black, total) << which << " line";
    else EXPECT_EQ(black, 0) << which << " line";
}

void ExpectFrame(const QImage& image, Lines lines) {
    ExpectLine(image, lines.left, true, 1, "left");
    ExpectLine(image, lines.top, false, 1, "top");
    ExpectLine(image, lines.right, true, image.width() - 1, "right");
    ExpectLine(image, lines.bottom, false, image.height() - 1, "bottom");
}

class ThumbnailsFixture : public WindowFixture {
protected:
    // A window with a document of these page files in its workspace, ready for a
    // build; every selection event of the list is recorded.
    TViewForm& PrepareDocument(const std::vector<PageFile>& pages) {
        TViewForm& form = CreateForm();
        const auto folder = platform::ToPath(form.FWorkFolder);
        std::filesystem::create_directories(folder);
        WritePages(pages);
        std::ofstream(platform::ToPath(form.FWorkTiff)) << "II*";
        form.FDocumentFile = platform::FromPath(WorkDir / "document.mdi");
        auto handler = form.ListView->OnSelectItem;
        form.ListView->OnSelectItem = [this, handler](QListWidgetItem* item, bool selected) {
            SelectEvents.emplace_back(Form().ListView->row(item), selected);
            handler(item, selected);
        };
        return form;
    }

    void WritePages(const std::vector<PageFile>& pages) {
        TViewForm& form = Form();
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const auto path = PagePath(int(i));
            std::filesystem::remove(path);
            switch (pages[i].kind) {
                case FileKind::Page: WritePage(path, pages[i].width, pages[i].height); break;
                case FileKind::Patterned: WritePatternedPage(path, pages[i].width, pages[i].height); break;
                case FileKind::Missing: break;
                case FileKind::Empty: std::ofstream(path, std::ios::binary).flush(); break;
                case FileKind::Corrupt: std::ofstream(path, std::ios::binary) << "BM not a bitmap at all"; break;
            }
        }
        form.FPageCount = int(pages.size());
    }

    std::filesystem::path PagePath(int index) {
        return platform::ToPath(Form().FWorkFolder + QString::number(index) + ".bmp");
    }

    std::vector<std::pair<int, bool>> SelectEvents;  // (row, selected)
};

class ThumbnailsCaseTest : public ThumbnailsFixture, public ::testing::WithParamInterface<DocumentCase> {};

// The thumbnail box comes from the first thumbnail; later pages are cover-fitted,
// framed and then cut, which can cost them their right or bottom frame line. Only
// a page's aspect counts, so some later pages are a third of letter size:
// 1,100 x 850 is made at 201 x 155 like 3,300 x 2,550, and 850 x 2,200 at
// 120 x 311 like 2,550 x 6,600.
const DocumentCase documentCases[] = {
    {"LetterAndLaterSizes",
     {Page(2550, 3300), Page(2550, 3300), Page(1100, 850), Page(850, 2200), Page(1000, 1000)},
     120,
     155,
     {{0, AllLines}, {1, AllLines}, {2, NoRight}, {3, NoBottom}, {4, NoRight}}},
    {"A4ThenLetter", {Page(1654, 2339), Page(2550, 3300)}, 120, 170, {{0, AllLines}, {1, NoRight}}},
    {"LandscapeThenLetter", {Page(3300, 2550), Page(2550, 3300)}, 120, 93, {{0, AllLines}, {1, NoBottom}}},
    {"HalfRoundsUpToEven", {Page(2400, 3310)}, 120, 166, {{0, AllLines}}},
    {"HalfRoundsDownToEven", {Page(2400, 3290)}, 120, 164, {{0, AllLines}}},
    {"SmallHalfRoundsDownToEven", {Page(240, 121)}, 120, 60, {{0, AllLines}}},
    {"NarrowFirstPageGetsNoItem", {Page(100, 150), Page(850, 1100)}, 120, 155, {{1, AllLines}}},
    {"FlatFirstPageGetsNoItem", {Page(481, 2), Page(850, 1100)}, 120, 155, {{1, AllLines}}},
    {"MissingFirstPage", {Missing, Page(850, 1100)}, 120, 155, {{1, AllLines}}},
    {"EmptyFirstPage", {Empty, Page(850, 1100)}, 120, 155, {{1, AllLines}}},
    {"MissingPageInTheMiddle",
     {Page(850, 1100), Page(850, 1100), Missing, Page(850, 1100)},
     120,
     155,
     {{0, AllLines}, {1, AllLines}, {3, AllLines}}},
    {"CorruptPageInTheMiddle",
     {Page(850, 1100), Corrupt, Page(850, 1100)},
     120,
     155,
     {{0, AllLines}, {2, AllLines}}},
    {"EmptyLaterPageKeepsTheBox", {Page(850, 1100), Empty}, 120, 155, {{0, AllLines}, {1, AllLines}}},
    {"LaterPageSmallerThanItsCoverFit", {Page(850, 1100), Page(100, 100), Page(850, 1100)}, 120, 155,
     {{0, AllLines}, {2, AllLines}}},
};

TEST_P(ThumbnailsCaseTest, ListsOneFramedThumbnailPerGoodPage) {
    const DocumentCase& c = GetParam();
    TViewForm& form = PrepareDocument(c.pages);
    form.BuildThumbnails();

    TListView& list = *form.ListView;
    platform::TImageList& images = *form.ImageList;
    ASSERT_EQ(list.count(), int(c.items.size()));
    ASSERT_EQ(images.Count(), int(c.items.size()));
    EXPECT_EQ(images.Width(), c.boxWidth);
    EXPECT_EQ(images.Height(), c.boxHeight);
    EXPECT_EQ(list.iconSize(), QSize(c.boxWidth, c.boxHeight));
    for (int row = 0; row < list.count(); ++row) {
        SCOPED_TRACE(row);
        QListWidgetItem* item = list.item(row);
        EXPECT_EQ(item->text(), QString("Page %1").arg(row + 1));
        EXPECT_EQ(TListView::ImageIndex(item), row);
        EXPECT_EQ(TListView::StateIndex(item), 0);
        EXPECT_EQ(TListView::SubItems(item),
                  QStringList{form.FWorkFolder + QString::number(c.items[row].pageIndex) + ".bmp"});
        const QImage thumbnail = images.Pixmap(row).toImage();
        ASSERT_EQ(thumbnail.size(), QSize(c.boxWidth, c.boxHeight));
        ExpectFrame(thumbnail, c.items[row].lines);
        // The bottom-left pixel gives the mask colour, so it never shows.
        EXPECT_EQ(qAlpha(thumbnail.pixel(0, c.boxHeight - 1)), 0);
    }
    // The first item was selected once, as soon as it existed, and the Home key
    // made it the focused one without a second selection event.
    EXPECT_EQ(SelectEvents, (std::vector<std::pair<int, bool>>{{0, true}}));
    EXPECT_EQ(list.Selected(), list.item(0));
    EXPECT_EQ(list.currentItem(), list.item(0));
    EXPECT_FALSE(form.MsgTabControl->isVisibleTo(&form));
}

INSTANTIATE_TEST_SUITE_P(Documents, ThumbnailsCaseTest, ::testing::ValuesIn(documentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What a thumbnail must look like, worked out step by step: the page reduced at
// the size the thumbnail is made at, the frame drawn on that, the top-left box
// cut out, and every pixel of the bottom-left pixel's colour made transparent.
QImage ExpectedThumbnail(const std::filesystem::path& pagePath, QSize made, QSize box) {
    TBitmap page, thumbnail;
    page.LoadFromFile(pagePath);
    thumbnail.SetSize(made.width(), made.height());
    ResampleBitmap(page, thumbnail);
    const int right = made.width() - 1, bottom = made.height() - 1;
    for (int y = 1; y <= bottom; ++y) {
        thumbnail.SetPixel(1, y, platform::clBlack);
        thumbnail.SetPixel(right, y, platform::clBlack);
    }
    for (int x = 1; x <= right; ++x) {
        thumbnail.SetPixel(x, 1, platform::clBlack);
        thumbnail.SetPixel(x, bottom, platform::clBlack);
    }
    const platform::TColor mask = thumbnail.Pixel(0, box.height() - 1);
    QImage expected(box, QImage::Format_ARGB32);
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x) {
            const platform::TColor c = thumbnail.Pixel(x, y);
            expected.setPixel(x, y, c == mask ? 0u : qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        }
    return expected;
}

// Every pixel, fully transparent ones counted as 0 whatever colour they keep;
// reports how many differ and where the first one is.
void ExpectSamePixels(const QImage& actualImage, const QImage& expected) {
    const QImage actual = actualImage.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(actual.size(), expected.size());
    int differing = 0;
    QPoint first;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb a = qAlpha(actual.pixel(x, y)) == 0 ? 0u : actual.pixel(x, y);
            if (a != expected.pixel(x, y) && differing++ == 0) first = QPoint(x, y);
        }
    EXPECT_EQ(differing, 0) << "first at " << first.x() << "," << first.y() << ": " << std::hex
                            << actual.pixel(first) << " instead of " << expected.pixel(first);
}

struct SizingCase {
    const char* name;
    QSize firstPage, box;
    QSize laterPage, laterMade;  // empty: the document has one page
};

void PrintTo(const SizingCase& c, std::ostream* os) { *os << c.name; }

// Each row: the first page sets the box; a later page is made at its cover-fitted
// size and cut back to the box. Only aspects count, so letter-size pages come at
// a third of 300 dpi: 850 x 1,100 gives the box of 2,550 x 3,300, and 1,100 x 850
// is made at 201 x 155 like 3,300 x 2,550.
const SizingCase sizingCases[] = {
    {"LetterBox", {850, 1100}, {120, 155}, {850, 1100}, {120, 155}},
    {"LandscapeInLetterBox", {850, 1100}, {120, 155}, {1100, 850}, {201, 155}},
    {"DoubleLengthInLetterBox", {850, 1100}, {120, 155}, {850, 2200}, {120, 311}},
    {"SquareInLetterBox", {850, 1100}, {120, 155}, {1000, 1000}, {155, 155}},
    {"LetterInA4Box", {1654, 2339}, {120, 170}, {850, 1100}, {131, 170}},
    {"LetterInLandscapeBox", {1100, 850}, {120, 93}, {850, 1100}, {120, 155}},
    {"HalfUpToEven", {240, 331}, {120, 166}, {}, {}},
    {"HalfDownToEven", {240, 329}, {120, 164}, {}, {}},
    {"SmallHalfDownToEven", {240, 121}, {120, 60}, {}, {}},
};

class ThumbnailPixelsTest : public ThumbnailsFixture, public ::testing::WithParamInterface<SizingCase> {};

TEST_P(ThumbnailPixelsTest, AreTheReducedPageFramedCutAndMasked) {
    const SizingCase& c = GetParam();
    std::vector<PageFile> pages = {Patterned(c.firstPage.width(), c.firstPage.height())};
    if (!c.laterPage.isEmpty()) pages.push_back(Patterned(c.laterPage.width(), c.laterPage.height()));
    TViewForm& form = PrepareDocument(pages);
    form.BuildThumbnails();

    ASSERT_EQ(form.ImageList->Count(), int(pages.size()));
    ASSERT_EQ(QSize(form.ImageList->Width(), form.ImageList->Height()), c.box);
    {
        SCOPED_TRACE("first page");
        ExpectSamePixels(form.ImageList->Pixmap(0).toImage(), ExpectedThumbnail(PagePath(0), c.box, c.box));
    }
    if (pages.size() > 1) {
        SCOPED_TRACE("later page");
        ExpectSamePixels(form.ImageList->Pixmap(1).toImage(), ExpectedThumbnail(PagePath(1), c.laterMade, c.box));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ThumbnailPixelsTest, ::testing::ValuesIn(sizingCases),
                         [](const auto& info) { return std::string(info.param.name); });

using ThumbnailsTest = ThumbnailsFixture;

TEST_F(ThumbnailsTest, EmptyPageFileShowsOnlyTheFrame) {
    TViewForm& form = PrepareDocument({Page(850, 1100), Empty});
    form.BuildThumbnails();
    ASSERT_EQ(form.ImageList->Count(), 2);
    const QImage thumbnail = form.ImageList->Pixmap(1).toImage();
    ExpectFrame(thumbnail, AllLines);
    // White inside and outside the frame, white being the mask colour.
    for (int y = 0; y < thumbnail.height(); ++y)
        for (int x = 0; x < thumbnail.width(); ++x) {
            const bool frame = (x == 1 || x == thumbnail.width() - 1 || y == 1 || y == thumbnail.height() - 1) &&
                               x >= 1 && y >= 1;
            ASSERT_EQ(qAlpha(thumbnail.pixel(x, y)), frame ? 255 : 0) << x << "," << y;
        }
}

// Records the status text each time the overlay is shown or hidden.
class StatusRecorder : public QObject {
public:
    explicit StatusRecorder(TViewForm& form) : form_(form) { form.MsgTabControl->installEventFilter(this); }
    std::vector<QString> Shown;
    int Hidden = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) Shown.push_back(form_.MsgPanel->text());
        if (event->type() == QEvent::Hide) ++Hidden;
        return false;
    }

private:
    TViewForm& form_;
};

TEST_F(ThumbnailsTest, PageCountZeroEmptiesTheListAndKeepsTheBox) {
    TViewForm& form = PrepareDocument({Page(850, 1100), Page(850, 1100)});
    form.show();
    form.BuildThumbnails();
    ASSERT_EQ(form.ListView->count(), 2);
    form.FPageCount = 0;
    StatusRecorder status(form);
    form.BuildThumbnails();
    EXPECT_EQ(form.ListView->count(), 0);
    EXPECT_EQ(form.ImageList->Count(), 0);
    EXPECT_EQ(form.ImageList->Width(), 120);
    EXPECT_EQ(form.ImageList->Height(), 155);
    EXPECT_EQ(form.ListView->Selected(), nullptr);
    EXPECT_EQ(form.FCurrentPage, 0);
    EXPECT_EQ(status.Shown, std::vector<QString>{"Creating thumbnails ..."});
    EXPECT_EQ(status.Hidden, 1);
    EXPECT_FALSE(form.MsgTabControl->isVisible());
}

TEST_F(ThumbnailsTest, NoDocumentOrNoConvertedFileLeavesTheListAlone) {
    TViewForm& form = PrepareDocument({Page(850, 1100), Page(850, 1100)});
    form.show();
    form.BuildThumbnails();
    StatusRecorder status(form);
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        if (variant == 0) {
            form.FDocumentFile.clear();
        } else {
            form.FDocumentFile = "document.mdi";
            std::filesystem::remove(platform::ToPath(form.FWorkTiff));
        }
        form.BuildThumbnails();
        EXPECT_EQ(form.ListView->count(), 2);
        EXPECT_EQ(form.ImageList->Count(), 2);
        EXPECT_TRUE(status.Shown.empty());
    }
}

TEST_F(ThumbnailsTest, ARebuildReplacesTheBox) {
    TViewForm& form = PrepareDocument({Page(850, 1100)});
    form.BuildThumbnails();
    WritePages({Page(1100, 850), Page(850, 1100)});
    form.BuildThumbnails();
    ASSERT_EQ(form.ListView->count(), 2);
    EXPECT_EQ(form.ImageList->Width(), 120);
    EXPECT_EQ(form.ImageList->Height(), 93);
    EXPECT_EQ(form.ListView->item(1)->text(), "Page 2");
    EXPECT_EQ(form.ListView->Selected(), form.ListView->item(0));
}

TEST_F(ThumbnailsTest, ClearPageListEmptiesEverythingButTheBox) {
    TViewForm& form = PrepareDocument({Page(850, 1100), Page(850, 1100)});
    form.BuildThumbnails();
    form.FPageImage->SetVisible(true);
    form.FCurrentPage = 2;
    form.ClearPageList();
    EXPECT_EQ(form.ListView->count(), 0);
    EXPECT_TRUE(form.ListView->updatesEnabled());
    EXPECT_EQ(form.ImageList->Count(), 0);
    EXPECT_EQ(form.ImageList->Width(), 120);
    EXPECT_EQ(form.ImageList->Height(), 155);
    EXPECT_EQ(form.FCurrentPage, 0);
    EXPECT_EQ(form.FPageImage->Picture(), nullptr);
    EXPECT_TRUE(form.FPageImage->Visible());
}

// Selects a row once the list has grown to a given length, checking again each
// time pending events are processed.
class SelectWhenListed : public QObject {
public:
    SelectWhenListed(TListView& list, int listed, int row) : list_(list), listed_(listed), row_(row) {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    bool Done = false;

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        if (list_.count() >= listed_) {
            list_.setCurrentItem(list_.item(row_));
            Done = true;
        } else {
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        }
        return true;
    }

private:
    TListView& list_;
    int listed_, row_;
};

TEST_F(ThumbnailsTest, UserSelectionDuringTheBuildStays) {
    TViewForm& form = PrepareDocument(std::vector<PageFile>(6, Page(240, 310)));
    SelectWhenListed user(*form.ListView, 4, 2);
    form.BuildThumbnails();
    ASSERT_TRUE(user.Done);
    EXPECT_EQ(form.ListView->count(), 6);
    EXPECT_EQ(form.ListView->Selected(), form.ListView->item(2));
    EXPECT_EQ(SelectEvents, (std::vector<std::pair<int, bool>>{{0, true}, {0, false}, {2, true}}));
}

}  // namespace
