/*
 * Tests ConvertPage end to end on disk, with the source and target extensions passed apart from
 * the paths. Each test gets a freshly emptied scratch folder named after it, holding a 40 x 30
 * photo-like page saved as 0.bmp. The tests convert that page to JPG, PNG and GIF and back. They
 * judge the results by leading bytes, by decoding with Qt and by comparing pixels. They also feed
 * in missing, garbled and uncreatable files to pin the exact platform error text.
 */
#include <string>

#include <gtest/gtest.h>

#include "ExportTestSupport.h"
#include "export/PageConversion.h"
#include "export/PngWriter.h"
#include "platform/Errors.h"
#include "support/Scratch.h"

namespace {

class PageConversionTest : public ::testing::Test {
protected:
    // Runs before each test; removing the folder first keeps files from an earlier run from making
    // a failed conversion look like a success.
    PageConversionTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Folder = ScratchRoot() / "conversion" / info->name();
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder);
        Page = PhotoLikePage(40, 30, 0x00);
        Source = Folder / "0.bmp";
        Page->SaveToFile(Source);
    }
    std::filesystem::path Folder, Source;
    // Kept alive so tests can compare decoded pixels with the page that was saved.
    std::unique_ptr<platform::TBitmap> Page;
};

TEST_F(PageConversionTest, TargetExtensionChoosesTheFormat) {
    struct Case {
        const char* Extension;
        std::vector<std::uint8_t> Start;
    };
    const Case cases[] = {
        {".jpg", {0xFF, 0xD8, 0xFF, 0xE0}},
        {".png", {137, 'P', 'N', 'G'}},
        {".gif", {'G', 'I', 'F', '8', '7', 'a'}},
    };
    for (const Case& c : cases) {
        // The name says nothing: the extension handed in decides.
        const auto target = Folder / (std::string("out") + c.Extension + ".data");
        ConvertPage(Source, ".bmp", target, c.Extension);
        const std::vector<std::uint8_t> bytes = ReadBytes(target);
        // An ASSERT ends the test before std::equal could read past the end of a file shorter than
        // the expected start.
        ASSERT_GE(bytes.size(), c.Start.size()) << c.Extension;
        EXPECT_TRUE(std::equal(c.Start.begin(), c.Start.end(), bytes.begin())) << c.Extension;
        // Qt is an independent reader: a right header alone does not pass, the file must decode as
        // a 40 x 30 image.
        const QImage decoded = DecodeWithQt(target);
        EXPECT_EQ(decoded.size(), QSize(40, 30)) << c.Extension;
    }
}

TEST_F(PageConversionTest, OtherSourceFormatsAreDecodedToo) {
    const auto png = Folder / "page.png";
    WritePngFile(*Page, png);
    const auto bmp = Folder / "page-again.bmp";
    // PNG and BMP are both lossless, so this round trip must give back every pixel exactly.
    ConvertPage(png, ".png", bmp, ".bmp");
    platform::TBitmap back;
    back.LoadFromFile(bmp);
    ASSERT_EQ(back.Width(), 40);
    ASSERT_EQ(back.Height(), 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(back.Pixel(x, y), Page->Pixel(x, y));

    const auto gif = Folder / "from-jpeg.gif";
    const auto jpeg = Folder / "page.jpeg";
    // The JPG step is lossy, so the GIF made from it is checked only for its size.
    ConvertPage(Source, ".bmp", jpeg, ".jpg");
    ConvertPage(jpeg, ".jpg", gif, ".gif");
    EXPECT_EQ(DecodeWithQt(gif).size(), QSize(40, 30));
}

TEST_F(PageConversionTest, FailuresRaiseThePlatformErrors) {
    const auto garbage = Folder / "garbage.bmp";
    // One hundred 'x' bytes carry no valid header, so decoding fails whichever source extension is
    // named.
    WriteBytes(garbage, std::vector<std::uint8_t>(100, 'x'));
    const auto blocker = Folder / "blocker";
    // blocker is a plain file, so a path beneath it fails to create with Not a directory.
    WriteBytes(blocker, {1});
    const auto missing = Folder / "missing.bmp";
    const auto target = Folder / "target.png";

    struct Case {
        std::filesystem::path Source;
        std::string SourceExtension;
        std::filesystem::path Target;
        std::string Message;
    };
    const Case cases[] = {
        {missing, ".bmp", target, "Cannot open file \"" + missing.string() + "\". No such file or directory"},
        {Folder / "missing.png", ".png", target,
         "Cannot open file \"" + (Folder / "missing.png").string() + "\". No such file or directory"},
        {garbage, ".bmp", target, "Bitmap image is not valid"},
        {garbage, ".gif", target, "Bitmap image is not valid"},
        {Source, ".bmp", blocker / "x.png", "Cannot create file \"" + (blocker / "x.png").string() + "\". Not a directory"},
    };
    for (const Case& c : cases) {
        try {
            ConvertPage(c.Source, c.SourceExtension, c.Target, ".png");
            ADD_FAILURE() << "no error for " << c.Message;
        } catch (const platform::EPlatformError& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
        // The first four cases share this target, and it must still be absent after each one, so a
        // failed read leaves no empty or partial output.
        EXPECT_FALSE(std::filesystem::exists(target)) << "nothing is created before the page is read";
    }
}

}  // namespace
