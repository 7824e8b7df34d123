#include <functional>

#include <QAction>

#include "ExportTestSupport.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/ListView.h"
#include "support/WindowFixture.h"

using platform::TCursor;
using platform::TModalResult;
using platform::TMsgDlgType;

namespace {

struct Command {
    const char* Extension;
    QAction* TViewForm::*Action;
};
const Command kCommands[] = {
    {".jpg", &TViewForm::SaveAsJPGMenuItem}, {".bmp", &TViewForm::SaveAsBMPMenuItem},
    {".gif", &TViewForm::SaveAsGIFMenuItem}, {".png", &TViewForm::SaveAsPNGMenuItem},
    {".tif", &TViewForm::SaveAsTIFFMenuItem},
};

const std::vector<TCursor> kHourGlassThenDefault = {TCursor::crHourGlass, TCursor::crDefault};

class SaveAsTest : public WindowFixture {
protected:
    // The state an open of a five-page document leaves, page 3 on screen.
    void OpenFivePages() {
        DestroyForm();
        TViewForm& form = CreateForm();
        std::filesystem::create_directories(platform::ToPath(form.FWorkFolder));
        for (int i = 0; i < 5; ++i) {
            const QString path = form.FWorkFolder + QString::number(i) + ".bmp";
            PhotoLikePage(50 + i, 30, std::uint8_t(i * 40))->SaveToFile(platform::ToPath(path));
            platform::TListView::SetSubItems(form.ListView->AddItem(), {path});
        }
        std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0};
        for (int page = 0; page < 5; ++page) tiff.insert(tiff.end(), 1000, std::uint8_t('a' + page));
        WriteBytes(WorkTiff(), tiff);
        form.FDocumentFile = platform::FromPath(WorkDir / "letter.mdi");
        form.FCurrentPage = 3;
        form.FPageImage->setVisible(true);
    }
    std::filesystem::path PageFile() { return platform::ToPath(Form().FWorkFolder + "2.bmp"); }
    std::filesystem::path WorkTiff() { return platform::ToPath(Form().FWorkTiff); }
    void Run(const char* extension) {
        for (const Command& c : kCommands)
            if (std::string(c.Extension) == extension) (Form().*c.Action)->trigger();
    }
    void Answer(const std::filesystem::path& target) { User().DialogAnswers.push_back(platform::FromPath(target)); }
};

TEST_F(SaveAsTest, NothingHappensWithoutAPageOnScreen) {
    CreateForm();
    for (const Command& c : kCommands) (Form().*c.Action)->trigger();
    EXPECT_TRUE(User().Dialogs.empty());
    EXPECT_TRUE(User().Boxes.empty());
    EXPECT_TRUE(User().Cursors.empty());

    struct Case {
        const char* What;
        std::function<void(TViewForm&, const std::filesystem::path& pageFile)> Spoil;
    };
    const Case cases[] = {
        {"no document", [](TViewForm& form, const auto&) { form.FDocumentFile.clear(); }},
        {"page image hidden", [](TViewForm& form, const auto&) { form.FPageImage->setVisible(false); }},
        {"no current page", [](TViewForm& form, const auto&) { form.FCurrentPage = 0; }},
        {"page file gone", [](TViewForm&, const auto& pageFile) { std::filesystem::remove(pageFile); }},
    };
    for (const Case& c : cases) {
        OpenFivePages();
        c.Spoil(Form(), PageFile());
        for (const Command& command : kCommands) {
            Answer(WorkDir / (std::string("out") + command.Extension));
            (Form().*command.Action)->trigger();
        }
        EXPECT_TRUE(User().Dialogs.empty()) << c.What;
        EXPECT_TRUE(User().Boxes.empty()) << c.What;
        EXPECT_TRUE(User().Cursors.empty()) << c.What;
        User().DialogAnswers.clear();
    }
    for (const Command& command : kCommands)
        EXPECT_FALSE(std::filesystem::exists(WorkDir / (std::string("out") + command.Extension)));
}

TEST_F(SaveAsTest, SaveAsBmpIsThePageFileByteForByte) {
    OpenFivePages();
    Answer(WorkDir / "page.bmp");
    Run(".bmp");
    ASSERT_EQ(User().Dialogs.size(), 1u);
    EXPECT_EQ(User().Dialogs[0].StateBefore.DefaultExt, ".bmp");
    EXPECT_EQ(User().Dialogs[0].StateBefore.Filter, "BMP Files (*.bmp)|*.bmp");
    EXPECT_EQ(ReadBytes(WorkDir / "page.bmp"), ReadBytes(PageFile()));
    EXPECT_TRUE(User().Boxes.empty());
    EXPECT_EQ(User().Cursors, kHourGlassThenDefault);
}

TEST_F(SaveAsTest, SaveAsTiffOnPageThreeIsTheWholeConvertedDocument) {
    OpenFivePages();
    Answer(WorkDir / "letter.tif");
    Run(".tif");
    ASSERT_EQ(User().Dialogs.size(), 1u);
    EXPECT_EQ(User().Dialogs[0].StateBefore.Filter, "TIF/TIFF Files (*.tif;*.tiff)|*.tif;*.tiff");
    EXPECT_EQ(ReadBytes(WorkDir / "letter.tif"), ReadBytes(WorkTiff()));
    EXPECT_EQ(std::filesystem::file_size(WorkDir / "letter.tif"), 5004u);
    EXPECT_EQ(User().Cursors, kHourGlassThenDefault);
}

TEST_F(SaveAsTest, AnExistingFileIsReplacedOnlyWhenTheAnswerIsYes) {
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    for (const TModalResult answer : {TModalResult::mrNo, TModalResult::mrNone, TModalResult::mrYes}) {
        OpenFivePages();
        const auto target = WorkDir / "existing.png";
        WriteBytes(target, old);
        Answer(target);
        User().BoxAnswers.push_back(answer);
        Run(".png");

        ASSERT_EQ(User().Boxes.size(), 1u);
        const RecordedBox& box = User().Boxes[0];
        EXPECT_EQ(box.Type, TMsgDlgType::mtConfirmation);
        EXPECT_EQ(box.Caption, platform::MessageBoxCaption(TMsgDlgType::mtConfirmation));
        EXPECT_EQ(box.Buttons, platform::mbYes | platform::mbNo);
        EXPECT_EQ(box.Text, "The image file \"" + platform::FromPath(target) +
                                "\" file already exists. Do you want to overwrite it?");
        if (answer == TModalResult::mrYes) {
            EXPECT_EQ(ReadBytes(target).at(1), 'P');
            EXPECT_EQ(DecodeWithQt(target).size(), QSize(52, 30));
            EXPECT_EQ(User().Cursors, kHourGlassThenDefault);
        } else {
            EXPECT_EQ(ReadBytes(target), old);
            EXPECT_TRUE(User().Cursors.empty());
        }
        User().Boxes.clear();
        User().Cursors.clear();
    }
}

TEST_F(SaveAsTest, TheDialogKeepsItsFormatUntilACommandOfAnotherFormat) {
    OpenFivePages();
    EXPECT_EQ(Form().SaveDialog->DefaultExt, ".jpg");
    Answer(WorkDir / "first.gif");
    Run(".gif");
    // Left as the last run set them, unless the format changes.
    Form().SaveDialog->Filter = "GIF as changed here|*.gif";
    Answer(WorkDir / "second.gif");
    Run(".gif");
    User().DialogAnswers.push_back(QString());  // cancelled
    Run(".jpg");

    ASSERT_EQ(User().Dialogs.size(), 3u);
    const auto& dialogs = User().Dialogs;
    EXPECT_EQ(dialogs[0].StateBefore.DefaultExt, ".gif");
    EXPECT_EQ(dialogs[0].StateBefore.Filter, "GIF Files (*.gif)|*.gif");
    EXPECT_EQ(dialogs[1].StateBefore.DefaultExt, ".gif");
    EXPECT_EQ(dialogs[1].StateBefore.Filter, "GIF as changed here|*.gif");
    EXPECT_EQ(dialogs[2].StateBefore.DefaultExt, ".jpg");
    EXPECT_EQ(dialogs[2].StateBefore.Filter, "JPG/JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg");
    for (const auto& dialog : dialogs) {
        EXPECT_TRUE(dialog.Save);
        EXPECT_TRUE(dialog.StateBefore.FileName.isEmpty());
    }
    EXPECT_EQ(ReadBytes(WorkDir / "second.gif").at(4), '7');
    EXPECT_EQ(User().Cursors.size(), 4u) << "the cancelled dialog writes nothing";
}

TEST_F(SaveAsTest, TheCommandDecidesTheFormatNotTheName) {
    OpenFivePages();
    Answer(WorkDir / "picture.png");
    Run(".jpg");
    const std::vector<std::uint8_t> bytes = ReadBytes(WorkDir / "picture.png");
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    EXPECT_EQ(bytes[2], 0xFF);
}

TEST_F(SaveAsTest, ATargetThatCannotBeCreatedFailsSilentlyForCopiesAndWithTheErrorForConversions) {
    OpenFivePages();
    WriteBytes(WorkDir / "afile", {1});
    for (const Command& command : kCommands) {
        const auto target = WorkDir / "afile" / (std::string("page") + command.Extension);
        Answer(target);
        (Form().*command.Action)->trigger();
        const bool copied = std::string(command.Extension) == ".bmp" || std::string(command.Extension) == ".tif";
        if (copied) {
            EXPECT_TRUE(User().Boxes.empty()) << command.Extension;
        } else {
            ASSERT_EQ(User().Boxes.size(), 1u) << command.Extension;
            EXPECT_EQ(User().Boxes[0].Type, TMsgDlgType::mtError);
            EXPECT_EQ(User().Boxes[0].Caption, "Folvane");
            EXPECT_EQ(User().Boxes[0].Text, "Cannot create file \"" + platform::FromPath(target) + "\". Not a directory");
        }
        EXPECT_EQ(User().Cursors, kHourGlassThenDefault) << command.Extension;
        User().Boxes.clear();
        User().Cursors.clear();
    }
}

TEST_F(SaveAsTest, ConversionErrorsReachTheDefaultHandlerAfterTheCursorIsBack) {
    struct Case {
        const char* Extension;
        std::function<void(const std::filesystem::path&)> WritePage;
        QString Message;
    };
    const Case cases[] = {
        {".png", [](const auto& page) { WriteBytes(page, std::vector<std::uint8_t>(80, 'x')); },
         "Bitmap image is not valid"},
        {".gif",
         [](const auto& page) {
             platform::TBitmap wide;
             wide.SetPixelFormat(platform::TPixelFormat::pf32bit);
             wide.SetSize(65536, 1);
             wide.SaveToFile(page);
         },
         "The page is too large for a GIF file: a GIF image is at most 65535 pixels wide and high."},
    };
    for (const Case& c : cases) {
        OpenFivePages();
        c.WritePage(PageFile());
        const auto target = WorkDir / (std::string("failed") + c.Extension);
        Answer(target);
        Run(c.Extension);
        ASSERT_EQ(User().Boxes.size(), 1u);
        EXPECT_EQ(User().Boxes[0].Type, TMsgDlgType::mtError);
        EXPECT_EQ(User().Boxes[0].Text, c.Message);
        EXPECT_EQ(User().Cursors, kHourGlassThenDefault);
        EXPECT_FALSE(std::filesystem::exists(target));
        User().Boxes.clear();
        User().Cursors.clear();
    }
}

TEST_F(SaveAsTest, ChoosingTheSourceItselfWritesNothing) {
    struct Case {
        const char* Extension;
        bool OntoTiff;
    };
    const Case cases[] = {{".bmp", false}, {".tif", true}, {".png", false}, {".jpg", true},
                          {".gif", false}, {".bmp", true}, {".tif", false}};
    for (const Case& c : cases) {
        OpenFivePages();
        const auto source = c.OntoTiff ? WorkTiff() : PageFile();
        const std::vector<std::uint8_t> before = ReadBytes(source);
        // Reached through another spelling of the same path.
        Answer(source.parent_path() / "." / source.filename());
        Run(c.Extension);
        EXPECT_EQ(User().Dialogs.size(), 1u);
        EXPECT_TRUE(User().Boxes.empty()) << c.Extension << c.OntoTiff;
        EXPECT_TRUE(User().Cursors.empty()) << c.Extension << c.OntoTiff;
        EXPECT_EQ(ReadBytes(source), before) << c.Extension << c.OntoTiff;
        User().Dialogs.clear();
    }
}

}  // namespace
