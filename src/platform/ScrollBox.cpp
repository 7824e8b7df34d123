#include "platform/ScrollBox.h"

#include <QChildEvent>
#include <QEvent>
#include <QScrollBar>

namespace platform {

int TControlScrollBar::Position() const {
    const QScrollBar* bar = orientation_ == Qt::Vertical ? box_.verticalScrollBar() : box_.horizontalScrollBar();
    return bar->value();
}

void TControlScrollBar::SetPosition(int position) {
    QScrollBar* bar = orientation_ == Qt::Vertical ? box_.verticalScrollBar() : box_.horizontalScrollBar();
    bar->setValue(position);  // QScrollBar clamps, and scrollContentsBy moves the children
}

int TControlScrollBar::Range() const {
    const QScrollBar* bar = orientation_ == Qt::Vertical ? box_.verticalScrollBar() : box_.horizontalScrollBar();
    return bar->maximum();
}

TScrollBox::TScrollBox(QWidget* parent)
    : QAbstractScrollArea(parent), vert_(*this, Qt::Vertical), horz_(*this, Qt::Horizontal) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->installEventFilter(this);
}

bool TScrollBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport() && event->type() == QEvent::ChildAdded) {
        static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
    } else if (watched != viewport()) {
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

void TScrollBox::UpdateRanges() {
    if (updating_) return;
    updating_ = true;
    // The extent of the visible children in content coordinates: where they
    // would lie with both scroll positions at 0.
    int right = 0, bottom = 0;
    const int hpos = horizontalScrollBar()->value(), vpos = verticalScrollBar()->value();
    for (QObject* object : viewport()->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isHidden()) continue;
        right = std::max(right, child->geometry().right() + 1 + hpos);
        bottom = std::max(bottom, child->geometry().bottom() + 1 + vpos);
    }
    // Two passes: one scroll bar appearing can make the other one needed.
    for (int pass = 0; pass < 2; ++pass) {
        horizontalScrollBar()->setRange(0, std::max(0, right - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        verticalScrollBar()->setRange(0, std::max(0, bottom - viewport()->height()));
        verticalScrollBar()->setPageStep(viewport()->height());
    }
    updating_ = false;
}

void TScrollBox::scrollContentsBy(int dx, int dy) {
    updating_ = true;
    for (QObject* object : viewport()->children())
        if (auto* child = qobject_cast<QWidget*>(object)) child->move(child->pos() + QPoint(dx, dy));
    updating_ = false;
}

}  // namespace platform
