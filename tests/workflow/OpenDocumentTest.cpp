/*
 * Tests the window's document opening: documents are recipe files from WriteConverterRecipe, or
 * TIFFs written under a document name, and the program folder is laid out before each test. Each
 * test creates the form itself, optionally with command-line arguments, then calls OpenDocument or
 * triggers the open menu. It reads the outcome from the boxes and dialogs recorded by User(), the
 * window title, the page list, the page image and the overlay. Failures are judged by what they
 * leave: which document is recorded, whether earlier pages stay and whether the workspace is
 * remade.
 */
#include <fstream>

#include <QFrame>
#include <QLabel>
#include <QWindow>

#include "platform/Application.h"
#include "platform/Image.h"
#include "platform/ListView.h"
#include "support/ProgramFolder.h"
#include "support/WindowFixture.h"

namespace fs = std::filesystem;

class OpenDocumentTest : public WindowFixture {
protected:
    // The program folder exists before any form. Tests needing a file gone remove it before
    // CreateForm or between opens.
    OpenDocumentTest() { LayOutProgramFolder(ProgramFolder); }

    // A document the stand-in converter fails on with the given log line.
    QString FailingDocument(const std::string& name, int exitCode, const std::string& log) {
        const fs::path doc = WorkDir / name;
        WriteConverterRecipe(doc, {.Log = log, .ExitCode = exitCode});
        return QString::fromStdString(doc.string());
    }
    bool OverlayShown() { return Form().MsgTabControl->isVisibleTo(&Form()); }
    bool PageImageShown() { return Form().FPageImage->isVisibleTo(&Form()); }
};

TEST_F(OpenDocumentTest, AFailingConverterLeavesAnEmptyWindowNamingTheDocument) {
    CreateForm();
    // This log line becomes the box text "  Damaged document": what follows the tab, leading
    // blanks kept and line ending dropped.
    const QString doc = FailingDocument("bad.mdi", 3, "x\\temp.tiff\t  Damaged document\r\n");
    Form().OpenDocument(doc);
    EXPECT_EQ(User().BoxTexts(), std::vector<QString>{"  Damaged document"});
    // The document is recorded though the title stays bare and no picture is shown.
    EXPECT_EQ(Form().FDocumentFile, doc);
    EXPECT_EQ(Form().windowTitle(), "Folvane");
    EXPECT_TRUE(PageImageShown());
    EXPECT_EQ(Form().FPageImage->Picture(), nullptr);
    EXPECT_FALSE(OverlayShown());
    // FCurrentPage is 0 here, against 1 after a normal open: no page is selected.
    EXPECT_EQ(Form().FCurrentPage, 0);
}

TEST_F(OpenDocumentTest, ConverterSuccessWithoutTheTiffCannotBeRead) {
    CreateForm();
    const fs::path doc = WorkDir / "empty.mdi";
    // Exit code 0 without a TIFF produced gives "Can not read this file.".
    WriteConverterRecipe(doc, {.ExitCode = 0});
    Form().OpenDocument(QString::fromStdString(doc.string()));
    EXPECT_EQ(User().BoxTexts(), std::vector<QString>{"Can not read this file."});
    EXPECT_EQ(User().Boxes[0].Type, platform::TMsgDlgType::mtError);
    EXPECT_EQ(Form().ListView->count(), 0);
    EXPECT_EQ(Form().windowTitle(), "Folvane");
    EXPECT_TRUE(PageImageShown());
    EXPECT_FALSE(OverlayShown());
}

TEST_F(OpenDocumentTest, AMissingConverterFileStopsBeforeAnythingChanges) {
    LayOutProgramFolder(ProgramFolder, {});
    // A converter file is removed before the form exists, so the open is refused before document,
    // title or page image change.
    fs::remove(ProgramFolder / "RICHED20.DLL");
    CreateForm();
    Form().FDocumentFile = "/docs/shown.mdi";
    Form().setWindowTitle("Folvane - /docs/shown.mdi");
    Form().OpenDocument(FailingDocument("other.mdi", 3, ""));
    EXPECT_EQ(User().BoxTexts(), std::vector<QString>{"Error, please reinstall this software."});
    EXPECT_EQ(Form().FDocumentFile, "/docs/shown.mdi");
    EXPECT_EQ(Form().windowTitle(), "Folvane - /docs/shown.mdi");
    EXPECT_FALSE(PageImageShown());
}

TEST_F(OpenDocumentTest, AWorkspaceFolderThatCannotBeMadeReachesTheDefaultHandler) {
    CreateForm();
    std::ofstream(WorkDir / "a-file") << "x";
    // The workspace path lies under a regular file, so making it fails with an I/O error that
    // escapes OpenDocument. The trailing "/" matches FWorkFolder being joined directly with names
    // such as "temp.tiff".
    Form().FWorkFolder = QString::fromStdString((WorkDir / "a-file" / "ws").string()) + "/";
    const QString doc = FailingDocument("doc.mdi", 3, "");
    platform::Application::Dispatch([&] { Form().OpenDocument(doc); });
    ASSERT_EQ(User().Boxes.size(), 1u);
    EXPECT_EQ(User().Boxes[0].Caption, "Folvane");
    EXPECT_TRUE(User().Boxes[0].Text.startsWith("I/O error"));
    // By then the document is recorded but the title is not.
    EXPECT_EQ(Form().FDocumentFile, doc);
    EXPECT_EQ(Form().windowTitle(), "Folvane");
    EXPECT_FALSE(PageImageShown());
}

TEST_F(OpenDocumentTest, ADeletedWorkspaceFolderIsMadeAgain) {
    CreateForm();
    const QString doc = FailingDocument("doc.mdi", 3, "");
    const fs::path folder = Form().FWorkFolder.toStdString();
    Form().OpenDocument(doc);
    EXPECT_TRUE(fs::is_directory(folder));
    // The folder is made owner-only (0700).
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::remove_all(folder);
    Form().OpenDocument(doc);
    EXPECT_TRUE(fs::is_directory(folder));
    // With an empty log and a nonzero exit, each open gives the generic "Can not open this file.".
    EXPECT_EQ(User().BoxTexts(), std::vector<QString>(2, "Can not open this file."));
}

TEST_F(OpenDocumentTest, TheOpenDialogStartsEmptyAndCancellingChangesNothing) {
    CreateForm();
    Form().OpenDialog->FileName = "/docs/previous.mdi";
    // An empty answer cancels the dialog.
    User().DialogAnswers = {""};
    Form().OpenMenuItem->trigger();
    ASSERT_EQ(User().Dialogs.size(), 1u);
    EXPECT_FALSE(User().Dialogs[0].Save);
    // The file name is cleared before the dialog shows, so "/docs/previous.mdi" is not offered.
    EXPECT_TRUE(User().Dialogs[0].StateBefore.FileName.isEmpty());
    EXPECT_EQ(User().Dialogs[0].StateBefore.Filter, "MDI Files (*.mdi)|*.mdi");
    EXPECT_EQ(User().Dialogs[0].StateBefore.DefaultExt, "mdi");
    EXPECT_TRUE(User().Boxes.empty());
    EXPECT_TRUE(Form().FDocumentFile.isEmpty());

    const QString doc = FailingDocument("chosen.mdi", 3, "");
    User().DialogAnswers = {doc};
    Form().OpenMenuItem->trigger();
    EXPECT_EQ(Form().FDocumentFile, doc);
}

TEST_F(OpenDocumentTest, TheCommandLineOpensOnlyOneExistingOrdinaryFile) {
    const QString doc = FailingDocument("cmd line.mdi", 3, "");
    fs::create_directory(WorkDir / "folder.mdi");
    struct Case {
        const char* what;
        QStringList arguments;
        bool opens;
    };
    const Case cases[] = {
        {"no argument", {}, false},
        {"two arguments", {doc, doc}, false},
        {"unquoted path with a blank", {QString::fromStdString((WorkDir / "cmd").string()), "line.mdi"}, false},
        {"missing file", {QString::fromStdString((WorkDir / "missing.mdi").string())}, false},
        {"a folder", {QString::fromStdString((WorkDir / "folder.mdi").string())}, false},
        {"one existing file", {doc}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        User().Boxes.clear();
        // Arguments are read when the form is created. Even an open that succeeds or fails leaves
        // the form unshown.
        CreateForm(c.arguments);
        EXPECT_EQ(Form().FDocumentFile, c.opens ? doc : QString());
        EXPECT_EQ(User().BoxTexts(), c.opens ? std::vector<QString>{"Can not open this file."} : std::vector<QString>{});
        EXPECT_FALSE(Form().isVisible());
        // Destroying the form lets the next case start with a fresh one.
        DestroyForm();
    }
}

#include <QTest>
#include <QTimer>

#include "support/TiffFixtures.h"

namespace {
// Writes a TIFF of solid pages under a document name. Each page's red is 10 × i, distinct up to i
// = 25 before the uint8_t wraps (10 × 26 = 260 becomes 4).
QString TiffDocument(const fs::path& file, int pages, std::uint32_t width = 240, std::uint32_t height = 320) {
    std::vector<tiff_fixtures::Page> list;
    for (int i = 0; i < pages; ++i)
        list.push_back(tiff_fixtures::SolidPage(width, height, {std::uint8_t(10 * i), 100, 200, 255}));
    tiff_fixtures::WriteTiff(file, list);
    return QString::fromStdString(file.string());
}
}  // namespace

TEST_F(OpenDocumentTest, ANormalOpenListsThePagesShowsPageOneAndNamesTheDocument) {
    CreateForm();
    const QString doc = TiffDocument(WorkDir / "a.mdi", 3);
    Form().OpenDocument(doc);
    EXPECT_TRUE(User().Boxes.empty());
    EXPECT_EQ(Form().windowTitle(), "Folvane - " + doc);
    EXPECT_EQ(Form().FPageCount, 3);
    ASSERT_EQ(Form().ListView->count(), 3);
    // List labels count from one: item 2 is "Page 3".
    EXPECT_EQ(Form().ListView->item(2)->text(), "Page 3");
    EXPECT_EQ(Form().FCurrentPage, 1);
    EXPECT_TRUE(PageImageShown());
    ASSERT_NE(Form().FPageImage->Picture(), nullptr);
    EXPECT_EQ(Form().FPageImage->Picture()->Width(), 240);
    EXPECT_FALSE(OverlayShown());
    // The converted TIFF and one bitmap per page, named from "0.bmp", stay in the workspace.
    for (const char* name : {"temp.tiff", "0.bmp", "1.bmp", "2.bmp"})
        EXPECT_TRUE(fs::exists(Form().FWorkFolder.toStdString() + name)) << name;
}

TEST_F(OpenDocumentTest, ASecondDocumentThatFailsTakesTheFirstOneAway) {
    CreateForm();
    Form().OpenDocument(TiffDocument(WorkDir / "first.mdi", 2));
    const fs::path folder = Form().FWorkFolder.toStdString();
    const QString bad = FailingDocument("second.mdi", 4, "");
    Form().OpenDocument(bad);
    EXPECT_EQ(User().BoxTexts(), std::vector<QString>{"Can not open this file."});
    EXPECT_EQ(Form().ListView->count(), 0);
    // The failed open removes the first document's bitmaps and TIFF, empties the list and clears
    // the picture, yet records the failing document.
    EXPECT_FALSE(fs::exists(folder / "0.bmp"));
    EXPECT_FALSE(fs::exists(folder / "temp.tiff"));
    EXPECT_EQ(Form().windowTitle(), "Folvane");
    EXPECT_TRUE(PageImageShown());
    EXPECT_EQ(Form().FPageImage->Picture(), nullptr);
    EXPECT_EQ(Form().FDocumentFile, bad);
}

TEST_F(OpenDocumentTest, ATiffThatCannotBeReadStillNamesTheDocument) {
    CreateForm();
    const fs::path notTiff = WorkDir / "garbage.tif";
    std::ofstream(notTiff) << "not a tiff at all";
    const fs::path doc = WorkDir / "odd.mdi";
    // The converter's output is a file that is no TIFF, with exit code 0.
    WriteConverterRecipe(doc, {.DestFrom = notTiff, .ExitCode = 0});
    Form().OpenDocument(QString::fromStdString(doc.string()));
    EXPECT_EQ(User().BoxTexts(), std::vector<QString>{"Can not read thumbnails."});
    EXPECT_EQ(Form().ListView->count(), 0);
    // The title already names the document though the thumbnails failed.
    EXPECT_EQ(Form().windowTitle(), "Folvane - " + QString::fromStdString(doc.string()));
    EXPECT_TRUE(PageImageShown());
    EXPECT_FALSE(OverlayShown());
}

TEST_F(OpenDocumentTest, AMissingConverterFileKeepsTheDocumentShown) {
    CreateForm();
    const QString doc = TiffDocument(WorkDir / "kept.mdi", 2);
    Form().OpenDocument(doc);
    // Removed after a successful open, so the second open is refused and the first document's two
    // pages, page 1 and title stay.
    fs::remove(ProgramFolder / "MDTFINK.DLL");
    Form().OpenDocument(TiffDocument(WorkDir / "other.mdi", 1));
    EXPECT_EQ(User().BoxTexts(), std::vector<QString>{"Error, please reinstall this software."});
    EXPECT_EQ(Form().ListView->count(), 2);
    EXPECT_EQ(Form().FCurrentPage, 1);
    EXPECT_EQ(Form().windowTitle(), "Folvane - " + doc);
}

TEST_F(OpenDocumentTest, TheCommandLineDocumentIsOpenBeforeTheWindowIsShown) {
    const QString doc = TiffDocument(WorkDir / "start.mdi", 2);
    CreateForm({doc});
    // The window is still hidden, yet the document is fully open.
    EXPECT_FALSE(Form().isVisible());
    EXPECT_EQ(Form().ListView->count(), 2);
    EXPECT_EQ(Form().FCurrentPage, 1);
    EXPECT_EQ(Form().windowTitle(), "Folvane - " + doc);
    EXPECT_FALSE(OverlayShown());
}

// An open asked for in the middle of another waits until that one has ended:
// the window then holds the second document alone, each page once.
TEST_F(OpenDocumentTest, AnOpenAskedForDuringAnOpenRunsAfterIt) {
    CreateForm();
    const QString first = TiffDocument(WorkDir / "first.mdi", 3);
    const QString second = TiffDocument(WorkDir / "second.mdi", 2, 280, 200);
    struct Case {
        const char* when;
        QString status;  // the status text during which the request comes
    };
    for (const Case& c : {Case{"while the converter runs", "Opening file ..."},
                          Case{"while thumbnails are made", "Creating thumbnails ..."}}) {
        SCOPED_TRACE(c.when);
        bool asked = false;
        // The dialog answers the triggered open with the second document.
        User().DialogAnswers = {second};
        // Ask for the open as soon as the status text of that moment is shown.
        QTimer poll;
        // The form is the connection's context, so the slot runs on the form's thread and is
        // dropped with the form.
        QObject::connect(&poll, &QTimer::timeout, &Form(), [&] {
            if (!asked && Form().MsgPanel->text() == c.status) {
                asked = true;
                Form().OpenMenuItem->trigger();
            }
        });
        // With an interval of 0 the timer fires whenever OpenDocument processes pending events, so
        // the open is triggered once the given status text shows. The asked flag keeps it to one
        // trigger per case.
        poll.start(0);
        Form().OpenDocument(first);
        poll.stop();
        EXPECT_TRUE(asked);
        // Only the second document remains: two pages listed once each, and its 280-wide first
        // page shown.
        EXPECT_EQ(Form().FDocumentFile, second);
        EXPECT_EQ(Form().windowTitle(), "Folvane - " + second);
        EXPECT_EQ(Form().FPageCount, 2);
        ASSERT_EQ(Form().ListView->count(), 2);
        EXPECT_EQ(Form().ListView->item(1)->text(), "Page 2");
        EXPECT_EQ(Form().FPageImage->Picture()->Width(), 280);
        EXPECT_TRUE(User().Boxes.empty());
    }
}

// Qt takes "[*]" in a caption for its modified mark; the path still shows whole.
TEST_F(OpenDocumentTest, TheCaptionShowsAPathHoldingTheModifiedMarkAsItIs) {
    CreateForm();
    Form().winId();  // the title bar's text exists once the window is made
    // One mark inside a name and two at its start; the native title must match the path exactly.
    for (const std::string name : {"a[*]b.mdi", "[*][*]c.mdi"}) {
        const QString doc = TiffDocument(WorkDir / name, 1);
        Form().OpenDocument(doc);
        EXPECT_EQ(Form().windowHandle()->title(), "Folvane - " + doc);
    }
}
