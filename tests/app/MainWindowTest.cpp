#include <QFrame>
#include <QGuiApplication>
#include <QScreen>

#include "platform/Image.h"
#include "platform/ListView.h"
#include "support/WindowFixture.h"

using MainWindowTest = WindowFixture;

TEST_F(MainWindowTest, StartsEmptyOverTheWorkArea) {
    TViewForm& form = CreateForm();
    EXPECT_EQ(form.windowTitle(), "Folvane");
    EXPECT_EQ(form.ListView->count(), 0);
    EXPECT_FALSE(form.FPageImage->isVisibleTo(&form));
    EXPECT_FALSE(form.MsgTabControl->isVisibleTo(&form));
    EXPECT_FALSE(form.isMaximized());
    EXPECT_EQ(form.FCurrentPage, 0);
    EXPECT_EQ(form.FPageCount, 0);
    EXPECT_TRUE(form.FDocumentFile.isEmpty());
    EXPECT_EQ(form.FProgramFolder.toStdString(), ProgramFolder.string() + "/");
    EXPECT_TRUE(form.FWorkFolder.endsWith('/'));
    EXPECT_EQ(form.FWorkTiff, form.FWorkFolder + "temp.tiff");
    EXPECT_EQ(form.FWorkLog, form.FWorkFolder + "temp.log");
    ASSERT_NE(form.FPageImage->Picture(), nullptr);
    EXPECT_EQ(form.FPageImage->Picture()->PixelFormat(), platform::TPixelFormat::pf32bit);
}
