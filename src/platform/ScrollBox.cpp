#include "platform/ScrollBox.h"

#include <algorithm>

#include <QChildEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>

namespace platform {

QScrollBar* TControlScrollBar::Bar() const {
    return orientation_ == Qt::Vertical ? box_.verticalScrollBar() : box_.horizontalScrollBar();
}

int TControlScrollBar::Position() const { return Bar()->value(); }

void TControlScrollBar::SetPosition(int position) {
    box_.UpdateRanges();
    Bar()->setValue(position);  // QScrollBar clamps, and scrollContentsBy moves the children
}

int TControlScrollBar::Range() const {
    box_.UpdateRanges();
    return Bar()->maximum();
}

bool TControlScrollBar::IsVisible() const {
    box_.UpdateRanges();
    return Bar()->isVisibleTo(&box_);
}

TScrollBox::TScrollBox(QWidget* parent)
    : QAbstractScrollArea(parent), vert_(*this, Qt::Vertical), horz_(*this, Qt::Horizontal) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->installEventFilter(this);
}

int TScrollBox::ClientWidth() {
    LayOutHiddenWindow();
    UpdateRanges();
    return viewport()->width();
}

int TScrollBox::ClientHeight() {
    LayOutHiddenWindow();
    UpdateRanges();
    return viewport()->height();
}

// Qt places the controls of a window only when it is shown; a page fitted
// before that (a document opened from the command line) needs the box's real
// size. Lay out the chain from the window down to this box as showing would.
void TScrollBox::LayOutHiddenWindow() {
    if (isVisible()) return;
    QList<QWidget*> chain;
    for (QWidget* widget = this; widget; widget = widget->parentWidget()) chain.prepend(widget);
    for (QWidget* widget : chain) {
        if (widget->testAttribute(Qt::WA_PendingResizeEvent)) {
            widget->setAttribute(Qt::WA_PendingResizeEvent, false);
            QResizeEvent resize(widget->size(), QSize());
            QCoreApplication::sendEvent(widget, &resize);
        }
        if (QLayout* layout = widget->layout()) layout->activate();
    }
}

bool TScrollBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport()) {
        if (event->type() == QEvent::ChildAdded) static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
        if (event->type() == QEvent::ChildRemoved) UpdateRanges();
    } else if (watched->parent() == viewport()) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                UpdateRanges();
                break;
            default:
                break;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void TScrollBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateRanges();
}

// Also called when the client size is read: a child of a window that is not
// shown yet reports no move or resize, but its geometry is already current.
void TScrollBox::UpdateRanges() {
    if (updating_) return;
    QScopedValueRollback<bool> guard(updating_, true);
    // The extent of the visible children in content coordinates: where their
    // far edges lie with both scroll positions at 0. Content left of or above
    // the origin cannot be scrolled to.
    int right = 0, bottom = 0;
    const int hpos = horizontalScrollBar()->value(), vpos = verticalScrollBar()->value();
    for (QObject* object : viewport()->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isHidden()) continue;
        right = std::max(right, child->x() + child->width() + hpos);
        bottom = std::max(bottom, child->y() + child->height() + vpos);
    }
    // One scroll bar appearing narrows the area and can call for the other; lay
    // the bars out at once, until the visible size no longer changes.
    for (int pass = 0; pass < 3; ++pass) {
        const QSize before = viewport()->size();
        horizontalScrollBar()->setRange(0, std::max(0, right - before.width()));
        horizontalScrollBar()->setPageStep(std::max(1, before.width()));
        verticalScrollBar()->setRange(0, std::max(0, bottom - before.height()));
        verticalScrollBar()->setPageStep(std::max(1, before.height()));
        QEvent layout(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(this, &layout);
        if (viewport()->size() == before) break;
    }
}

void TScrollBox::scrollContentsBy(int dx, int dy) {
    QScopedValueRollback<bool> guard(updating_, true);
    for (QObject* object : viewport()->children())
        if (auto* child = qobject_cast<QWidget*>(object)) child->move(child->pos() + QPoint(dx, dy));
}

}  // namespace platform
