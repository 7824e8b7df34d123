// The window's decoding of the converted TIFF into the workspace's page bitmaps.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/Application.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "support/FileSizeLimit.h"
#include "support/TiffFixtures.h"
#include "support/WindowFixture.h"

using namespace tiff_fixtures;

namespace {

constexpr Rgba Red{0xE0, 0x10, 0x10, 255};

// Each test starts with the window created and its workspace made owner-only. The workspace and
// TIFF paths are read from the form, so CreateForm must run before FWorkFolder and FWorkTiff are
// read. Each test writes the TIFF itself.
class ExtractPagesTest : public WindowFixture {
protected:
    ExtractPagesTest() {
        CreateForm();
        Workspace = platform::ToPath(Form().FWorkFolder);
        MakeWorkspace();
        Tiff = platform::ToPath(Form().FWorkTiff);
    }

    // The workspace as the open makes it: our own, closed to everyone else.
    void MakeWorkspace() const {
        std::filesystem::create_directories(Workspace);
        // Mode 0700 is the starting point that the "workspace is open to others" case widens to
        // 0777 to get a refusal.
        std::filesystem::permissions(Workspace, std::filesystem::perms::owner_all);
    }

    // Page bitmaps are numbered from zero, so the first page lands in "0.bmp".
    std::filesystem::path PageFile(int index) const { return Workspace / (std::to_string(index) + ".bmp"); }
    // Only regular files ending in ".bmp" count. A folder made at "1.bmp" to block a write is
    // skipped, so that case expects 1 file (0.bmp), not 2.
    int PageFilesWritten() const {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(Workspace))
            count += entry.path().extension() == ".bmp" && entry.is_regular_file();
        return count;
    }
    // isVisibleTo(&Form()) asks whether the overlay would be visible within the form, which works
    // even though the form is never shown on screen.
    bool OverlayShown() { return Form().MsgTabControl->isVisibleTo(&Form()); }
    // True while a descriptor or a mapping of this process refers to the TIFF.
    bool TiffStillOpen() const {
        // canonical resolves links, so the path compares equal to the link targets /proc reports.
        // It requires the TIFF to exist when called.
        const std::string path = std::filesystem::canonical(Tiff).string();
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            // The error_code overload turns an entry that cannot be read, such as a descriptor
            // closed during the walk, into an empty path instead of an exception.
            std::error_code error;
            if (std::filesystem::read_symlink(entry.path(), error).string() == path) return true;
        }
        // A file mapped into memory stays referenced after its descriptor is closed, so the
        // mappings are checked too. Such a line ends with the mapped file's path.
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);)
            if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0)
                return true;
        return false;
    }

    // Runs a command as Qt would, errors going to the default handler.
    void RunAsHandler() {
        // Unlike a direct call, an error escaping ExtractPages here becomes a message box, which
        // the tests read back from User().Boxes.
        platform::Application::Dispatch([this] { Form().ExtractPages(); });
    }

    std::filesystem::path Workspace;
    std::filesystem::path Tiff;
};

}  // namespace

TEST_F(ExtractPagesTest, WritesOnePageBitmapPerPage) {
    // One uncompressed, one LZW and one Group 4 bilevel page, so each decoding route writes a page
    // bitmap.
    WriteTiff(Tiff, {SolidPage(100, 50, Red), SolidPage(100, 50, Red, Compression::Lzw), SolidPage(100, 50, Black, Compression::Group4)});
    Form().ExtractPages();
    EXPECT_EQ(Form().FPageCount, 3);
    EXPECT_EQ(PageFilesWritten(), 3);
    // Each bitmap is 54 bytes of BMP headers plus 4 bytes a pixel, even the bilevel page: 54 + 4 ×
    // 100 × 50 = 20054 bytes.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::filesystem::file_size(PageFile(i)), 54u + 4u * 100u * 50u) << i;
    EXPECT_FALSE(Form().FBusy);
    EXPECT_FALSE(OverlayShown());
    EXPECT_FALSE(TiffStillOpen());
    EXPECT_TRUE(User().Boxes.empty());
}

// Pending messages are processed twice: after "Reading image ..." is shown and
// after the overlay is hidden, both while the decoding holds the guard.
TEST_F(ExtractPagesTest, ShowsReadingImageAndHidesItWhileBusy) {
    WriteTiff(Tiff, {SolidPage(10, 10, Red), SolidPage(10, 10, Red)});
    struct Seen {
        QString Text;
        bool Overlay, Busy;
        qint32 PageCount;
        int Files;
    };
    std::vector<Seen> seen;
    // look records the state at each point where pending messages are processed, then calls
    // ExtractPages again while the guard is held.
    auto look = [&] {
        seen.push_back({Form().MsgPanel->text(), OverlayShown(), Form().FBusy, Form().FPageCount, PageFilesWritten()});
        Form().ExtractPages();  // a second decoding started meanwhile returns at once
    };
    // Posted before ExtractPages runs, this lambda runs at its first message processing and posts
    // look once more for the second.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            look();
            QMetaObject::invokeMethod(qApp, look, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    // A count of 7 that ExtractPages never sets shows whether the page count is replaced only
    // after the pages are counted.
    Form().FPageCount = 7;
    Form().ExtractPages();

    // Exactly two records prove the nested calls processed no messages of their own and started no
    // decoding.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Text, "Reading image ...");
    EXPECT_TRUE(seen[0].Overlay);
    EXPECT_TRUE(seen[0].Busy);
    EXPECT_EQ(seen[0].PageCount, 7);  // not counted yet
    EXPECT_EQ(seen[0].Files, 0);
    EXPECT_EQ(seen[1].Text, "");
    EXPECT_FALSE(seen[1].Overlay);
    EXPECT_TRUE(seen[1].Busy);
    EXPECT_EQ(seen[1].PageCount, 2);
    EXPECT_EQ(seen[1].Files, 2);
    EXPECT_FALSE(Form().FBusy);
    EXPECT_EQ(Form().FPageCount, 2);
}

TEST_F(ExtractPagesTest, DoesNothingWhileBusyOrWithoutTiff) {
    WriteTiff(Tiff, {SolidPage(10, 10, Red)});
    // With the guard already held, ExtractPages leaves files, page count and overlay alone, and it
    // does not clear FBusy either.
    Form().FBusy = true;
    Form().FPageCount = 5;
    Form().ExtractPages();
    EXPECT_EQ(PageFilesWritten(), 0);
    EXPECT_EQ(Form().FPageCount, 5);
    EXPECT_TRUE(Form().FBusy);
    EXPECT_FALSE(OverlayShown());

    Form().FBusy = false;
    std::filesystem::remove(Tiff);
    std::filesystem::create_directory(Tiff);  // a folder is no TIFF file either
    // Without a readable TIFF the call returns quietly: no box, no files, page count kept.
    Form().ExtractPages();
    EXPECT_EQ(PageFilesWritten(), 0);
    EXPECT_EQ(Form().FPageCount, 5);
    EXPECT_FALSE(OverlayShown());
    EXPECT_TRUE(User().Boxes.empty());
}

TEST_F(ExtractPagesTest, FileThatIsNoTiffGivesCanNotReadThumbnails) {
    std::ofstream(Tiff) << "MDI converter said no";
    Form().FPageCount = 4;
    // The text file gives a single error box with only an OK button, and the page count of 4
    // stays.
    RunAsHandler();
    ASSERT_EQ(User().Boxes.size(), 1u);
    EXPECT_EQ(User().Boxes[0].Text, "Can not read thumbnails.");
    EXPECT_EQ(User().Boxes[0].Type, platform::TMsgDlgType::mtError);
    EXPECT_EQ(User().Boxes[0].Buttons, platform::TMsgDlgButtons(platform::mbOK));
    EXPECT_EQ(PageFilesWritten(), 0);
    EXPECT_EQ(Form().FPageCount, 4);
    EXPECT_FALSE(Form().FBusy);
    EXPECT_FALSE(OverlayShown());
}

// An error while a page bitmap is made or saved reaches the default handler once
// the overlay is hidden, the TIFF closed and the guard lifted; the page bitmaps
// saved before it stay.
TEST_F(ExtractPagesTest, PageBitmapErrorsReachTheDefaultHandler) {
    // Each case prepares the TIFF and workspace, then names the one box text expected, the page
    // count ExtractPages sets and how many page bitmaps stay.
    const struct {
        const char* Name;
        std::function<void(const std::filesystem::path& tiff, const std::filesystem::path& workspace)> Prepare;
        std::string Message;
        int Pages;
        int FilesLeft;
        // Bytes a file of this process may grow to while ExtractPages runs. 100 is less than one 8
        // × 8 bitmap, which needs 54 + 4 × 8 × 8 = 310 bytes.
        rlim_t FileSizeLimit = 0;  // none
    } cases[] = {
        {"1.bmp cannot be created",
         [](const auto& tiff, const auto& workspace) {
             WriteTiff(tiff, {SolidPage(8, 8, Red), SolidPage(8, 8, Red), SolidPage(8, 8, Red)});
             // The folder at "1.bmp" stops the run at the second page, so 0.bmp stays and
             // FilesLeft is 1, while the page count of 3 is already set.
             std::filesystem::create_directory(workspace / "1.bmp");
         },
         "Cannot create file \"" + (Workspace / "1.bmp").string() + "\". Is a directory", 3, 1},
        {"1.bmp of a bilevel page cannot be created",
         [](const auto& tiff, const auto& workspace) {
             WriteTiff(tiff, std::vector<Page>(3, SolidPage(8, 8, Black, Compression::Group4)));
             std::filesystem::create_directory(workspace / "1.bmp");
         },
         "Cannot create file \"" + (Workspace / "1.bmp").string() + "\". Is a directory", 3, 1},
        {"a bilevel page bitmap cannot be written in full",
         [](const auto& tiff, const auto&) {
             // FilesLeft of 0: the part of 0.bmp written before the limit is not left behind.
             WriteTiff(tiff, std::vector<Page>(3, SolidPage(8, 8, Black, Compression::Group4)));
         },
         "Stream write error", 3, 0, 100},
        {"a page bitmap of the RGBA route cannot be written in full",
         [](const auto& tiff, const auto&) {
             Page page = SolidPage(8, 8, Red);
             page.Kind = PageKind::Rgba;
             WriteTiff(tiff, std::vector<Page>(3, page));
         },
         "Stream write error", 3, 0, 100},
        {"the workspace is open to others",
         [](const auto& tiff, const auto& workspace) {
             WriteTiff(tiff, std::vector<Page>(3, SolidPage(8, 8, Red)));
             // Mode 0777 lets everyone, owner included, create files, so the system alone would
             // allow 0.bmp; yet this case expects its creation refused with "Permission denied".
             std::filesystem::permissions(workspace, std::filesystem::perms::all);
         },
         "Cannot create file \"" + (Workspace / "0.bmp").string() + "\". Permission denied", 3, 0},
        {"first page too large for a page bitmap file",
         [](const auto& tiff, const auto&) { WriteRawTiff(tiff, {RawRgbPage(40000, 30000, Red, 3), RawRgbPage(8, 8, Red)}); },
         "Out of memory", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts over, since earlier ones leave bitmaps, a folder at 1.bmp or a widened
        // mode behind.
        std::filesystem::remove_all(Workspace);
        MakeWorkspace();
        User().Boxes.clear();
        c.Prepare(Tiff, Workspace);

        {
            // The limit lasts only to the end of this block, so the checks after it and the next
            // case's preparation write freely.
            std::optional<FileSizeLimit> fullDisk;
            if (c.FileSizeLimit) fullDisk.emplace(c.FileSizeLimit);
            RunAsHandler();
        }
        ASSERT_EQ(User().Boxes.size(), 1u);
        EXPECT_EQ(User().Boxes[0].Text.toStdString(), c.Message);
        // The default handler's box carries the program's name as caption.
        EXPECT_EQ(User().Boxes[0].Caption, "Folvane");
        EXPECT_EQ(PageFilesWritten(), c.FilesLeft);
        EXPECT_EQ(Form().FPageCount, c.Pages);
        EXPECT_FALSE(Form().FBusy);
        EXPECT_FALSE(OverlayShown());
        EXPECT_FALSE(TiffStillOpen());
    }
}

// Whatever lies at a page bitmap's name is replaced by a new file, never written
// through: a link to a file elsewhere, or a FIFO (whose reader is held open here,
// so that a write into it shows instead of waiting).
TEST_F(ExtractPagesTest, WhatLiesAtAPageBitmapsNameIsReplacedNeverWrittenThrough) {
    Page rgba = SolidPage(8, 8, Red);
    rgba.Kind = PageKind::Rgba;
    const struct {
        const char* Route;
        Page Kind;
    } routes[] = {{"plain bilevel", SolidPage(8, 8, Black, Compression::Group4)}, {"RGBA", rgba}};
    for (const auto& route : routes) {
        SCOPED_TRACE(route.Route);
        std::filesystem::remove_all(Workspace);
        MakeWorkspace();
        WriteTiff(Tiff, std::vector<Page>(2, route.Kind));
        const std::filesystem::path victim = WorkDir / "victim.txt";
        std::ofstream(victim) << "keep";
        // A link at 0.bmp points at a file that must keep "keep"; a FIFO sits at 1.bmp.
        std::filesystem::create_symlink(victim, PageFile(0));
        ASSERT_EQ(::mkfifo(PageFile(1).c_str(), 0600), 0);
        // O_NONBLOCK lets this open return without a writer. With a reader open, a writer's open
        // and write into the FIFO would not block either.
        const int reader = ::open(PageFile(1).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);

        Form().ExtractPages();
        char byte;
        // With no writer left, the non-blocking read gives 0 at end of file; 1 would mean a byte
        // was written into the FIFO.
        const ssize_t got = ::read(reader, &byte, 1);
        ::close(reader);

        EXPECT_TRUE(User().Boxes.empty());
        EXPECT_EQ(got, 0) << "nothing reached the FIFO";
        std::ifstream in(victim);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
        for (int i = 0; i < 2; ++i) {
            // symlink_status checks the entry itself, so a link left in place fails even though
            // its target is a regular file.
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(PageFile(i)))) << i;
            // 54 + 4 × 8 × 8 = 310 bytes each: a full bitmap in place of the link and the FIFO.
            EXPECT_EQ(std::filesystem::file_size(PageFile(i)), 54u + 4u * 8u * 8u) << i;
        }
    }
}

// The page bitmaps go into the folder found to be ours when the decoding starts:
// a folder put at its name while messages are processed receives none of them.
TEST_F(ExtractPagesTest, PageBitmapsGoIntoTheFolderFoundAtTheStart) {
    WriteTiff(Tiff, {SolidPage(8, 8, Red), SolidPage(8, 8, Black, Compression::Group4)});
    const std::filesystem::path moved = WorkDir / "moved";
    // Runs at the first message processing inside ExtractPages: the workspace is renamed aside and
    // an empty folder with the same name and mode put in its place.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            std::filesystem::rename(Workspace, moved);
            MakeWorkspace();
        },
        Qt::QueuedConnection);
    Form().ExtractPages();
    EXPECT_TRUE(User().Boxes.empty());
    EXPECT_TRUE(std::filesystem::is_empty(Workspace));
    EXPECT_TRUE(std::filesystem::exists(moved / "0.bmp"));
    EXPECT_TRUE(std::filesystem::exists(moved / "1.bmp"));
}

TEST_F(ExtractPagesTest, EveryPageBitmapHasTheFirstPagesSize) {
    // Pages of 30 × 20, 60 × 10 and 15 × 40; all three bitmaps must come out 30 × 20.
    WriteTiff(Tiff, {SolidPage(30, 20, Red), SolidPage(60, 10, Red), SolidPage(15, 40, Red)});
    Form().ExtractPages();
    for (int i = 0; i < 3; ++i) {
        platform::TBitmap bitmap;
        bitmap.LoadFromFile(PageFile(i));
        EXPECT_EQ(bitmap.Width(), 30) << i;
        EXPECT_EQ(bitmap.Height(), 20) << i;
    }
}
