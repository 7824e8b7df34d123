/*
 * Checks the main window as the fixture creates it: its empty starting state and workspace paths,
 * its menus and shortcuts, the popup menu on a right click, and the Exit command. Menu captions
 * are compared with accelerator ampersands removed and separators written as dashes, so the
 * expected lists read as the menus look. The last two cases show the window and wait for it to be
 * exposed before they act on it.
 */
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>

#include "platform/Image.h"
#include "platform/ListView.h"
#include "platform/ScrollBox.h"
#include <QContextMenuEvent>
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
    // The program folder and the work folder both end in a slash, so file names are appended to
    // them directly, as the temp.tiff and temp.log paths show.
    EXPECT_EQ(form.FProgramFolder.toStdString(), ProgramFolder.string() + "/");
    EXPECT_TRUE(form.FWorkFolder.endsWith('/'));
    EXPECT_EQ(form.FWorkTiff, form.FWorkFolder + "temp.tiff");
    EXPECT_EQ(form.FWorkLog, form.FWorkFolder + "temp.log");
    ASSERT_NE(form.FPageImage->Picture(), nullptr);
    // The page image already holds a 32-bit picture before any page is loaded.
    EXPECT_EQ(form.FPageImage->Picture()->PixelFormat(), platform::TPixelFormat::pf32bit);
}

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {
// Reduces each action to what a user reads: a separator becomes "-", and the ampersands that mark
// accelerator keys are removed, so "&File" compares as "File".
QStringList Captions(const QList<QAction*>& actions) {
    QStringList captions;
    for (QAction* a : actions) captions << (a->isSeparator() ? QStringLiteral("-") : QString(a->text()).remove('&'));
    return captions;
}
}  // namespace

TEST_F(MainWindowTest, MenusHoldTheCommandsWithTheirShortcuts) {
    TViewForm& form = CreateForm();
    EXPECT_EQ(Captions(form.MainMenu->actions()), QStringList({"File", "View", "Help"}));
    EXPECT_EQ(Captions(form.FileMenuItem->actions()), QStringList({"Open...", "-", "Save As", "-", "Exit"}));
    EXPECT_EQ(Captions(form.SaveAsMenuItem->actions()),
              QStringList({"Save As JPG", "Save As BMP", "Save As GIF", "Save As PNG", "Save As TIFF"}));
    EXPECT_EQ(Captions(form.ViewMenuItem->actions()), QStringList({"Next Page", "Prev Page", "-", "Zoom In", "Zoom Out",
                                                                   "-", "Move Up", "Move Down"}));
    EXPECT_EQ(Captions(form.HelpMenuItem->actions()), QStringList({"About"}));
    // The popup repeats the View menu's commands in the same order.
    EXPECT_EQ(Captions(form.PopupMenu->actions()), QStringList({"Next Page", "Prev Page", "-", "Zoom In", "Zoom Out",
                                                                "-", "Move Up", "Move Down"}));
    EXPECT_EQ(form.OpenMenuItem->shortcut(), QKeySequence("Ctrl+O"));
    // Zoom is on Left and Right and moving on Up and Down; the popup's own Next Page and Move Down
    // actions carry the same keys as their menu counterparts.
    const std::pair<QAction*, Qt::Key> keys[] = {
        {form.NextPageMenuItem, Qt::Key_PageDown}, {form.PrevPageMenuItem, Qt::Key_PageUp},
        {form.ZoomInMenuItem, Qt::Key_Left},       {form.ZoomOutMenuItem, Qt::Key_Right},
        {form.MoveUpMenuItem, Qt::Key_Up},         {form.MoveDownMenuItem, Qt::Key_Down},
        {form.NextPageMenuItem1, Qt::Key_PageDown}, {form.MoveDownMenuItem1, Qt::Key_Down},
    };
    for (const auto& [action, key] : keys) EXPECT_EQ(action->shortcut(), QKeySequence(key)) << action->text().toStdString();
    // Every File action, separators included, starts enabled even with no document open.
    for (QAction* a : form.FileMenuItem->actions()) EXPECT_TRUE(a->isEnabled());
}

TEST_F(MainWindowTest, RightClickAnywhereOpensThePopupMenu) {
    TViewForm& form = CreateForm();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Three separate areas of the window, each sent the event directly rather than through the
    // window.
    for (QWidget* target : {static_cast<QWidget*>(form.ListView->viewport()), form.ImageScrollBox->viewport(),
                            static_cast<QWidget*>(form.StatusPanel)}) {
        // A mouse-reason event at a point inside the target, with its global position worked out
        // from that point, as a real right click would deliver it.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(target, &event);
        EXPECT_TRUE(form.PopupMenu->isVisible()) << target->objectName().toStdString();
        // Hidden again, so each target has to open the popup on its own.
        form.PopupMenu->hide();
    }
}

TEST_F(MainWindowTest, ExitClosesTheWindow) {
    TViewForm& form = CreateForm();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.ExitMenuItem->trigger();
    EXPECT_FALSE(form.isVisible());
}
