/*
 * Sets up a view form's document by hand. CreateDocumentForm makes the work folder, the converted
 * file and the document name. WritePage and AddPage then add one bitmap file and one list item per
 * page, with the item's first sub item holding the file path; Select picks a page by its 1-based
 * number. ShowWithClientSize resizes the window until the scroll box's client area has the
 * requested size. Wheel and PressKeyInList send input through the window handle, and a KeyCounter
 * filter installed on the list records into listKeys_ every key press that reaches the list.
 */
#include "PageDocumentFixture.h"

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QKeyEvent>
#include <QSplitter>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/ListView.h"
#include "platform/ScrollBox.h"

TViewForm& PageDocumentFixture::CreateDocumentForm() {
    TViewForm& form = CreateForm();
    std::filesystem::create_directories(platform::ToPath(form.FWorkFolder));
    // The file only has to exist: the display tests remove it to show that selecting a page then
    // loads nothing.
    std::ofstream(platform::ToPath(form.FWorkTiff), std::ios::binary) << "II*";
    form.FDocumentFile = platform::FromPath(WorkDir / "document.mdi");
    // Thumbnails lie one under another in the list panel, as the real ones do.
    form.ListView->setGridSize(QSize(150, 60));
    return form;
}

QString PageDocumentFixture::WritePage(int number, int width, int height) {
    platform::TBitmap page;
    page.SetPixelFormat(platform::TPixelFormat::pf32bit);
    page.SetSize(width, height);
    page.Canvas().Brush.Color = platform::clBlack;
    // Rounds up, so a width of 255 gives a filled quarter 128 pixels wide.
    page.Canvas().Rectangle(0, 0, (width + 1) / 2, (height + 1) / 2);
    page.Canvas().Brush.Style = platform::TBrushStyle::bsClear;
    // With a clear brush the second rectangle draws only the outline, so the black quarter stays
    // and the rest stays white.
    page.Canvas().Rectangle(0, 0, width, height);
    const QString path = Form().FWorkFolder + QStringLiteral("page%1.bmp").arg(number);
    page.SaveToFile(platform::ToPath(path));
    return path;
}

QListWidgetItem* PageDocumentFixture::AddPage(const QString& path) {
    platform::TListView& list = *Form().ListView;
    QListWidgetItem* item = list.AddItem();
    // AddItem has already raised count(), so the first item is captioned "Page 1".
    item->setText(QStringLiteral("Page %1").arg(list.count()));
    platform::TListView::SetSubItems(item, {path});
    return item;
}

void PageDocumentFixture::AddPages(std::initializer_list<QSize> sizes) {
    // Numbering goes on from the items already listed, so a second AddPages call writes page3.bmp
    // instead of overwriting page1.bmp.
    int number = Form().ListView->count();
    for (const QSize& size : sizes) AddPage(WritePage(++number, size.width(), size.height()));
}

void PageDocumentFixture::Select(int number) { Form().ListView->item(number - 1)->setSelected(true); }

void PageDocumentFixture::ShowWithClientSize(QSize client) {
    TViewForm& form = Form();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    platform::TScrollBox& box = *form.ImageScrollBox;
    // The client area need not grow one for one with the window, so each round adds only the
    // remaining difference, at most five times, before the final assertion.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QSize now(box.ClientWidth(), box.ClientHeight());
        if (now == client) return;
        form.resize(form.size() + (client - now));
        QApplication::processEvents();
    }
    ASSERT_EQ(QSize(box.ClientWidth(), box.ClientHeight()), client);
}

void PageDocumentFixture::Wheel(int angleDelta, QWidget* over) {
    TViewForm& form = Form();
    if (!over) over = form.ImageScrollBox->viewport();
    // The event goes to the window handle, so its position is the widget's centre in form
    // coordinates.
    const QPoint local = over->mapTo(&form, over->rect().center());
    QWheelEvent wheel(QPointF(local), QPointF(form.mapToGlobal(local)), QPoint(), QPoint(0, angleDelta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::sendEvent(form.windowHandle(), &wheel);
}

class PageDocumentFixture::KeyCounter : public QObject {
public:
    explicit KeyCounter(std::vector<int>& keys) : keys_(keys) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) keys_.push_back(static_cast<QKeyEvent*>(event)->key());
        // Returning false lets every key go on to the list; the counter only watches.
        return false;
    }

private:
    std::vector<int>& keys_;
};

void PageDocumentFixture::WatchListKeys() {
    // One counter per list, so repeated calls keep the keys already recorded.
    if (keyCounter_) return;
    TViewForm& form = Form();
    keyCounter_ = new KeyCounter(listKeys_);
    // Parented to the list, the counter is deleted with it; keyCounter_ is a QPointer and so turns
    // null, and a form created later gets a new counter.
    keyCounter_->setParent(form.ListView);
    form.ListView->installEventFilter(keyCounter_);
    listKeys_.clear();
}

void PageDocumentFixture::PressKeyInList(Qt::Key key) {
    TViewForm& form = Form();
    WatchListKeys();
    form.ListView->setFocus();
    // keyClick delivers to the window's focus widget, so the list must hold the focus or the key
    // goes elsewhere.
    ASSERT_EQ(QApplication::focusWidget(), form.ListView);
    QTest::keyClick(form.windowHandle(), key);
}
