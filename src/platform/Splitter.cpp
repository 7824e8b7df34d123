#include "platform/Splitter.h"

#include <QMouseEvent>
#include <QSplitterHandle>

namespace platform {

namespace {

class SnappingHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            grabOffset_ = Pick(event->position().toPoint());
            grabbedAt_ = Pick(event->globalPosition().toPoint());
            const int index = splitter()->indexOf(this);
            sizeAtGrab_ = index > 0 ? splitter()->sizes().value(index - 1) : 0;
        }
        QSplitterHandle::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) return QSplitterHandle::mouseMoveEvent(event);
        QSplitter* owner = splitter();
        const int index = owner->indexOf(this);
        const int mouse = Pick(event->globalPosition().toPoint());
        int pos = Pick(owner->mapFromGlobal(event->globalPosition().toPoint())) - grabOffset_;
        // The size the drag asks for the control before the handle.
        const int asked = sizeAtGrab_ + mouse - grabbedAt_;
        QWidget* before = owner->widget(index - 1);
        if (before && owner->isCollapsible(index - 1)) {
            const int minimum = orientation() == Qt::Horizontal ? before->minimumWidth() : before->minimumHeight();
            if (asked < minimum) pos -= asked;  // where that control has no size left
        }
        moveSplitter(pos);
    }

private:
    int Pick(QPoint point) const { return orientation() == Qt::Horizontal ? point.x() : point.y(); }
    int grabOffset_ = 0;
    int grabbedAt_ = 0;
    int sizeAtGrab_ = 0;
};

}  // namespace

TSplitter::TSplitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
    // The controls follow the handle during the drag, as the snapping needs.
    setOpaqueResize(true);
}

QSplitterHandle* TSplitter::createHandle() { return new SnappingHandle(orientation(), this); }

}  // namespace platform
