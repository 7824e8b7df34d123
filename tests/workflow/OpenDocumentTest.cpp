#include <fstream>

#include <QFrame>
#include <QLabel>

#include "platform/Application.h"
#include "platform/Image.h"
#include "platform/ListView.h"
#include "support/ProgramFolder.h"
#include "support/WindowFixture.h"

namespace fs = std::filesystem;

class OpenDocumentTest : public WindowFixture {
protected:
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
    const QString doc = FailingDocument("bad.mdi", 3, "x\\temp.tiff\t  Damaged document\r\n");
    Form().OpenDocument(doc);
    EXPECT_EQ(User().BoxTexts(), std::vector<QString>{"  Damaged document"});
    EXPECT_EQ(Form().FDocumentFile, doc);
    EXPECT_EQ(Form().windowTitle(), "Folvane");
    EXPECT_TRUE(PageImageShown());
    EXPECT_EQ(Form().FPageImage->Picture(), nullptr);
    EXPECT_FALSE(OverlayShown());
    EXPECT_EQ(Form().FCurrentPage, 0);
}

TEST_F(OpenDocumentTest, ConverterSuccessWithoutTheTiffCannotBeRead) {
    CreateForm();
    const fs::path doc = WorkDir / "empty.mdi";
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
    Form().FWorkFolder = QString::fromStdString((WorkDir / "a-file" / "ws").string()) + "/";
    const QString doc = FailingDocument("doc.mdi", 3, "");
    platform::Application::Dispatch([&] { Form().OpenDocument(doc); });
    ASSERT_EQ(User().Boxes.size(), 1u);
    EXPECT_EQ(User().Boxes[0].Caption, "Folvane");
    EXPECT_TRUE(User().Boxes[0].Text.startsWith("I/O error"));
    EXPECT_EQ(Form().FDocumentFile, doc);
    EXPECT_EQ(Form().windowTitle(), "Folvane");
    EXPECT_FALSE(PageImageShown());
}

TEST_F(OpenDocumentTest, ADeletedWorkspaceFolderIsMadeAgainAndAForeignOneIsRefused) {
    CreateForm();
    const QString doc = FailingDocument("doc.mdi", 3, "");
    const fs::path folder = Form().FWorkFolder.toStdString();
    Form().OpenDocument(doc);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::remove_all(folder);
    Form().OpenDocument(doc);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(User().BoxTexts(), std::vector<QString>(2, "Can not open this file."));

    // A folder that others can enter is never used as the workspace.
    fs::permissions(folder, fs::perms::group_all, fs::perm_options::add);
    Form().OpenDocument(doc);
    EXPECT_EQ(User().BoxTexts().back(), "Error, cannot create temp folder.");
}

TEST_F(OpenDocumentTest, TheOpenDialogStartsEmptyAndCancellingChangesNothing) {
    CreateForm();
    Form().OpenDialog->FileName = "/docs/previous.mdi";
    User().DialogAnswers = {""};
    Form().OpenMenuItem->trigger();
    ASSERT_EQ(User().Dialogs.size(), 1u);
    EXPECT_FALSE(User().Dialogs[0].Save);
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
        CreateForm(c.arguments);
        EXPECT_EQ(Form().FDocumentFile, c.opens ? doc : QString());
        EXPECT_EQ(User().BoxTexts(), c.opens ? std::vector<QString>{"Can not open this file."} : std::vector<QString>{});
        EXPECT_FALSE(Form().isVisible());
        DestroyForm();
    }
}
