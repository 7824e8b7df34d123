/*
 * Runs the page commands Next Page, Previous Page, Move Down and Move Up, both as menu clicks and
 * as keys pressed in the thumbnail list, and checks the current page, the selected row and the
 * vertical scroll position. Tall pages give the area a scroll range and Short pages give none.
 * Together the cases pin these rules: a move scrolls in steps of 10 until the bar reaches its end
 * and only then turns the page; turning a page hands a Down or Up arrow to the list; nothing
 * happens when there is no page to turn to, when the page image is hidden or disabled, or when the
 * list is disabled; a page that fails to load is reported once and still becomes current.
 */
#include <QApplication>
#include <QFrame>

#include "PageDocumentFixture.h"
#include "platform/Image.h"
#include "platform/ListView.h"
#include "platform/ScrollBox.h"

namespace {

// Pages of 100 x 100 are fitted to 600 x 600 in the area of 600 x 400 and can
// be scrolled; pages of 300 x 200 fit it exactly and cannot.
const QSize Tall(100, 100);
const QSize Short(300, 200);

class PageNavigationTest : public PageDocumentFixture {
public:
    // Each helper passes its own menu item as the sender, as a click in the menu does.
    void NextPage() { Form().NextPageMenuItemClick(Form().NextPageMenuItem); }
    void PrevPage() { Form().PrevPageMenuItemClick(Form().PrevPageMenuItem); }
    void MoveDown() { Form().MoveDownMenuItemClick(Form().MoveDownMenuItem); }
    void MoveUp() { Form().MoveUpMenuItemClick(Form().MoveUpMenuItem); }

protected:
    void OpenPages(std::initializer_list<QSize> pages) {
        CreateDocumentForm();
        AddPages(pages);
        ShowWithClientSize({600, 400});
    }
    platform::TControlScrollBar& Bar() { return Form().ImageScrollBox->VertScrollBar(); }
    int Position() { return Bar().Position(); }
    // Gives -1 when nothing is selected, which is what Selected - 1 comes to for the cases that
    // select nothing.
    int SelectedRow() {
        QListWidgetItem* item = Form().ListView->Selected();
        return item ? Form().ListView->row(item) : -1;
    }
};

// The keys of the View menu run their command once, with the focus in the
// list, and never reach the list: its selection moves only when a page
// command hands it the Down or Up arrow.
TEST_F(PageNavigationTest, EachKeyRunsItsCommandOnceAndNeverReachesTheList) {
    struct Case {
        const char* Name;
        Qt::Key Key;
        int StartPage, StartPosition;
        int Page, Position;
        std::vector<int> HandedToList;
    };
    // Down and Up at position 30 move by one step of 10, to 40 and to 20; a StartPosition of -1
    // starts at the end of the bar.
    const Case cases[] = {
        {"Page Down", Qt::Key_PageDown, 1, 30, 2, 0, {Qt::Key_Down}},
        {"Page Up", Qt::Key_PageUp, 3, 30, 2, 0, {Qt::Key_Up}},
        {"Down scrolls", Qt::Key_Down, 2, 30, 2, 40, {}},
        {"Up scrolls", Qt::Key_Up, 2, 30, 2, 20, {}},
        {"Down at the bottom turns", Qt::Key_Down, 1, -1, 2, 0, {Qt::Key_Down}},
        {"Up at the top turns", Qt::Key_Up, 3, 0, 2, 0, {Qt::Key_Up}},
    };
    OpenPages({Tall, Tall, Tall});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Select(c.StartPage);
        // -1 stands for the end of the range, whose value depends on the page height.
        Bar().SetPosition(c.StartPosition < 0 ? Bar().Range() : c.StartPosition);
        WatchListKeys();
        // A copy is taken so that only the keys added by this one press are compared.
        const std::vector<int> before = KeysReachingList();
        PressKeyInList(c.Key);
        EXPECT_EQ(Form().FCurrentPage, c.Page);
        EXPECT_EQ(SelectedRow(), c.Page - 1);
        EXPECT_EQ(Position(), c.Position);
        EXPECT_EQ(std::vector<int>(KeysReachingList().begin() + before.size(), KeysReachingList().end()),
                  c.HandedToList);
    }
    // None of the keys may apply a size step.
    EXPECT_EQ(Form().FShrinkSteps + Form().FEnlargeSteps, 0);
}

TEST_F(PageNavigationTest, TheKeyHandedToTheListMovesItsSelectionWithoutRunningAShortcut) {
    OpenPages({Tall, Tall});
    Select(1);
    ASSERT_GT(Bar().Range(), 0);
    WatchListKeys();
    NextPage();  // a Down that ran Move Down would scroll instead
    EXPECT_EQ(Form().FCurrentPage, 2);
    // The list's current row moves with the selection and does not stay where it was.
    EXPECT_EQ(Form().ListView->currentRow(), 1) << "the focus moved with the selection";
    EXPECT_EQ(Position(), 0);
    EXPECT_EQ(KeysReachingList(), std::vector<int>{Qt::Key_Down});
    PrevPage();
    EXPECT_EQ(Form().FCurrentPage, 1);
    EXPECT_EQ(Position(), 0);
}

TEST_F(PageNavigationTest, TheKeyMovesOnFromTheSelectedThumbnail) {
    OpenPages({Short, Short, Short});
    Select(1);
    // NoUpdate moves the current row to the third item without selecting it; the command still
    // counts from the selected first item and so lands on page 2.
    Form().ListView->setCurrentRow(2, QItemSelectionModel::NoUpdate);  // the focus elsewhere
    NextPage();
    EXPECT_EQ(Form().FCurrentPage, 2);
}

TEST_F(PageNavigationTest, NothingToTurnTo) {
    struct Case {
        const char* Name;
        std::vector<QSize> Pages;
        int Selected;  // 0: none
        void (PageNavigationTest::*Command)();
    };
    const Case cases[] = {
        {"no thumbnail, Next", {}, 0, &PageNavigationTest::NextPage},
        {"no thumbnail, Prev", {}, 0, &PageNavigationTest::PrevPage},
        {"one thumbnail, Next", {Short}, 1, &PageNavigationTest::NextPage},
        {"one thumbnail, Prev", {Short}, 1, &PageNavigationTest::PrevPage},
        {"one thumbnail, Move Down", {Short}, 1, &PageNavigationTest::MoveDown},
        {"one thumbnail, Move Up", {Short}, 1, &PageNavigationTest::MoveUp},
        {"last selected, Next", {Short, Short}, 2, &PageNavigationTest::NextPage},
        {"last selected, Move Down at the bottom", {Short, Short}, 2, &PageNavigationTest::MoveDown},
        {"first selected, Prev", {Short, Short}, 1, &PageNavigationTest::PrevPage},
        {"first selected, Move Up at the top", {Short, Short}, 1, &PageNavigationTest::MoveUp},
        {"none selected, Next", {Short, Short}, 0, &PageNavigationTest::NextPage},
        {"none selected, Prev", {Short, Short}, 0, &PageNavigationTest::PrevPage},
        {"none selected, Move Down", {Short, Short}, 0, &PageNavigationTest::MoveDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CreateDocumentForm();
        // One page per AddPages call; the numbering of the files still runs on.
        for (const QSize& page : c.Pages) AddPages({page});
        ShowWithClientSize({600, 400});
        // Made visible so that the hidden-image rule is not what stops the command; with no pages
        // the image would otherwise stay hidden.
        Form().FPageImage->SetVisible(true);
        if (c.Selected) Select(c.Selected);
        else if (!c.Pages.empty()) {
            Select(1);
            // FCurrentPage stays 1 while no item is selected.
            Form().ListView->clearSelection();  // a click on an empty part of the list
        }
        const int page = Form().FCurrentPage;
        (this->*c.Command)();
        EXPECT_EQ(Form().FCurrentPage, page);
        EXPECT_EQ(SelectedRow(), c.Selected - 1);
        EXPECT_EQ(Position(), 0);
        EXPECT_TRUE(User().Boxes.empty());
        // Each case starts again on a fresh form.
        DestroyForm();
    }
}

TEST_F(PageNavigationTest, WithNoneSelectedMovingStillScrolls) {
    OpenPages({Tall, Tall});
    Select(1);
    Form().ListView->clearSelection();
    MoveDown();
    // One step of 10 from the top, even though no thumbnail is selected.
    EXPECT_EQ(Position(), 10);
    Bar().SetPosition(Bar().Range());
    MoveDown();
    EXPECT_EQ(Form().FCurrentPage, 1);
    // At the end of the bar with nothing selected there is no page to turn to, so the position
    // stays at the range.
    EXPECT_EQ(Position(), Bar().Range());
}

TEST_F(PageNavigationTest, AHiddenOrDisabledPageImageDoesNotMove) {
    OpenPages({Short, Short});
    Select(1);
    Form().FPageImage->SetVisible(false);
    MoveDown();
    EXPECT_EQ(Form().FCurrentPage, 1);
    Form().FPageImage->SetVisible(true);
    // Visible but disabled blocks the move just as hidden does, in both directions.
    Form().FPageImage->setEnabled(false);
    MoveDown();
    EXPECT_EQ(Form().FCurrentPage, 1);
    Select(2);
    MoveUp();
    EXPECT_EQ(Form().FCurrentPage, 2);
}

TEST_F(PageNavigationTest, WithoutAScrollRangeEachMoveTurnsThePage) {
    OpenPages({Short, Short, Short});
    Select(1);
    // Short pages fit the area exactly, so every move turns the page at once.
    ASSERT_EQ(Bar().Range(), 0);
    MoveDown();
    EXPECT_EQ(Form().FCurrentPage, 2);
    MoveDown();
    EXPECT_EQ(Form().FCurrentPage, 3);
    MoveUp();
    EXPECT_EQ(Form().FCurrentPage, 2);
}

TEST_F(PageNavigationTest, UpFromPosition5ReachesTheTopThenTurnsBack) {
    OpenPages({Tall, Tall, Tall});
    Select(3);
    // 5 is less than one step of 10, so the first Up stops at 0 and only the second one turns the
    // page.
    Bar().SetPosition(5);
    MoveUp();
    EXPECT_EQ(Position(), 0);
    EXPECT_EQ(Form().FCurrentPage, 3);
    MoveUp();
    EXPECT_EQ(Form().FCurrentPage, 2);
    EXPECT_EQ(Position(), 0) << "shown from its top";
    MoveUp();
    EXPECT_EQ(Form().FCurrentPage, 1);
}

TEST_F(PageNavigationTest, DownFrom90ReachesTheEnd95ThenTurns) {
    OpenPages({Short, Short});
    Select(1);
    // A page 95 pixels higher than the area and narrow enough for no horizontal bar.
    Form().FPageImage->setGeometry(0, 0, 300, 495);
    ASSERT_EQ(Bar().Range(), 95);
    Bar().SetPosition(90);
    MoveDown();
    // 90 + 10 is clamped to the range of 95, and the page does not turn yet.
    EXPECT_EQ(Position(), 95);
    EXPECT_EQ(Form().FCurrentPage, 1);
    MoveDown();
    EXPECT_EQ(Form().FCurrentPage, 2);
    EXPECT_EQ(Position(), 0);
}

TEST_F(PageNavigationTest, AHiddenListIsSelectedDirectly) {
    OpenPages({Short, Short});
    Select(1);
    // With the list hidden, the selected row still follows the page in both directions.
    Form().ListView->hide();
    NextPage();
    EXPECT_EQ(Form().FCurrentPage, 2);
    EXPECT_EQ(SelectedRow(), 1);
    PrevPage();
    EXPECT_EQ(Form().FCurrentPage, 1);
    EXPECT_EQ(SelectedRow(), 0);
}

TEST_F(PageNavigationTest, ADisabledListDoesNotTurn) {
    OpenPages({Short, Short});
    Select(1);
    // A disabled list stops Move Down as well, even though a Short page has no range to scroll.
    Form().ListView->setEnabled(false);
    NextPage();
    MoveDown();
    EXPECT_EQ(Form().FCurrentPage, 1);
}

TEST_F(PageNavigationTest, APageThatFailsToLoadIsReportedOnceAndBecomesCurrent) {
    CreateDocumentForm();
    AddPages({Short});
    // The second item names a file that does not exist.
    AddPage(Form().FWorkFolder + "missing.bmp");
    ShowWithClientSize({600, 400});
    Select(1);
    NextPage();
    EXPECT_EQ(Form().FCurrentPage, 2);
    // The failed load shows exactly one message box.
    EXPECT_EQ(User().Boxes.size(), 1u);
}

}  // namespace
