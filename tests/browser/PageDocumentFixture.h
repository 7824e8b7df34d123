#pragma once
// A window with a document set up by hand: a workspace folder with a converted
// document and page bitmap files, and one thumbnail list item per page.
#include <ostream>
#include <vector>

#include <QListWidgetItem>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include "platform/Bitmap.h"
#include "support/WindowFixture.h"

class PageDocumentFixture : public WindowFixture {
protected:
    // Creates the window and a document without pages.
    TViewForm& CreateDocumentForm();
    // Writes a 32-bit page bitmap file into the workspace; white, with a black
    // frame and a black top-left quarter so that orientation and scaling show.
    QString WritePage(int number, int width, int height);
    // Adds the list item of a page; its caption is "Page n".
    QListWidgetItem* AddPage(const QString& path);
    // Writes and adds pages 1..sizes.size().
    void AddPages(std::initializer_list<QSize> sizes);
    void Select(int number);

    // Shows the window, active, with the page area's client size exactly this
    // while it shows no scroll bars.
    void ShowWithClientSize(QSize client);

    // Sends a wheel event as the window system delivers it, over the page area.
    void Wheel(int angleDelta, QWidget* over = nullptr);

    // Presses and releases a key as the keyboard does, with the focus in the
    // thumbnail list; records the key presses that reach the list itself.
    void PressKeyInList(Qt::Key key);
    // Every key press the list got since the first PressKeyInList or WatchListKeys.
    const std::vector<int>& KeysReachingList() const { return listKeys_; }
    void WatchListKeys();

private:
    class KeyCounter;
    QPointer<QObject> keyCounter_;  // lives as long as the list
    std::vector<int> listKeys_;
};

inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "(" << r.x() << ", " << r.y() << " " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << " x " << s.height(); }
