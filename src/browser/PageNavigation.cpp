#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>

#include "app/ViewForms.h"
#include "browser/PageSizes.h"
#include "platform/Image.h"
#include "platform/ListView.h"
#include "platform/ScrollBox.h"

namespace {

// Claims the shortcut check of the key handed to the list, so that the key
// goes to the list's own keyboard handling instead of running the window's
// shortcut for it (Down would run Move Down again).
class ClaimShortcutOverride : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride) return false;
        event->accept();
        return true;
    }
};

// Hands the list a key-down for the arrow key at once, as if it came from the
// keyboard while the list had the focus. The list's keyboard rule moves its
// selection and focus from the selected thumbnail and raises its selection event.
void HandKeyDownToList(platform::TListView& list, QListWidgetItem* selected, Qt::Key key) {
    // The key moves from the focused thumbnail: let that be the selected one.
    list.selectionModel()->setCurrentIndex(list.indexFromItem(selected), QItemSelectionModel::NoUpdate);
    ClaimShortcutOverride claim;
    list.installEventFilter(&claim);
    QKeyEvent keyDown(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&list, &keyDown);
    list.removeEventFilter(&claim);
}

// Moves the list's selection one thumbnail on (step 1) or back (step -1), when
// there is one; the selection event then shows that page.
void TurnPage(platform::TListView& list, int step) {
    if (!list.isEnabled() || list.count() < 2) return;
    QListWidgetItem* selected = list.Selected();
    if (!selected) return;
    const int target = list.row(selected) + step;
    if (target < 0 || target >= list.count()) return;
    if (list.isVisible()) HandKeyDownToList(list, selected, step > 0 ? Qt::Key_Down : Qt::Key_Up);
    else list.item(target)->setSelected(true);
}

// Scrolls the page area by step pixels; false when the position did not change.
bool ScrollPage(platform::TScrollBox& box, int step) {
    platform::TControlScrollBar& bar = box.VertScrollBar();
    const int before = bar.Position();
    bar.SetPosition(before + step);
    return bar.Position() != before;
}

}  // namespace

// Failures of the commands' own steps are dropped without a message; those of
// showing the newly selected page are reported by the selection event itself.

void TViewForm::NextPageMenuItemClick(QObject*) {
    try {
        TurnPage(*ListView, 1);
    } catch (...) {
    }
}

void TViewForm::PrevPageMenuItemClick(QObject*) {
    try {
        TurnPage(*ListView, -1);
    } catch (...) {
    }
}

void TViewForm::MoveDownMenuItemClick(QObject* Sender) {
    try {
        if (!FPageImage->Visible() || !FPageImage->Enabled()) return;
        if (!ScrollPage(*ImageScrollBox, ScrollStep)) NextPageMenuItemClick(Sender);
    } catch (...) {
    }
}

void TViewForm::MoveUpMenuItemClick(QObject* Sender) {
    try {
        if (!FPageImage->Visible() || !FPageImage->Enabled()) return;
        if (!ScrollPage(*ImageScrollBox, -ScrollStep)) PrevPageMenuItemClick(Sender);
    } catch (...) {
    }
}
