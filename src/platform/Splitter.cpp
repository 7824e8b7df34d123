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
            grabbedAt_ = Pick(event->globalPosition().toPoint());
            // Where the splitter has this handle: after every control and handle
            // before it. The drag moves it by as much as the mouse moves.
            QSplitter* owner = splitter();
            const int index = owner->indexOf(this);
            const QList<int> sizes = owner->sizes();
            positionAtGrab_ = Pick(owner->contentsRect().topLeft());
            for (int i = 0; i < index; ++i) {
                positionAtGrab_ += sizes.value(i);
                if (i > 0 && !owner->handle(i)->isHidden()) positionAtGrab_ += owner->handleWidth();
            }
            sizeAtGrab_ = index > 0 ? sizes.value(index - 1) : 0;
        }
        QSplitterHandle::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) return QSplitterHandle::mouseMoveEvent(event);
        QSplitter* owner = splitter();
        const int index = owner->indexOf(this);
        const int moved = Pick(event->globalPosition().toPoint()) - grabbedAt_;
        int pos = positionAtGrab_ + moved;
        // The size the drag asks for the control before the handle.
        const int asked = sizeAtGrab_ + moved;
        QWidget* before = owner->widget(index - 1);
        if (before && owner->isCollapsible(index - 1)) {
            const int minimum = orientation() == Qt::Horizontal ? before->minimumWidth() : before->minimumHeight();
            if (asked < minimum) pos -= asked;  // where that control has no size left
        }
        moveSplitter(pos);
    }

private:
    int Pick(QPoint point) const { return orientation() == Qt::Horizontal ? point.x() : point.y(); }
    int grabbedAt_ = 0;
    int positionAtGrab_ = 0;
    int sizeAtGrab_ = 0;
};

}  // namespace

TSplitter::TSplitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
    // The controls follow the handle during the drag, as the snapping needs.
    setOpaqueResize(true);
}

QSplitterHandle* TSplitter::createHandle() { return new SnappingHandle(orientation(), this); }

}  // namespace platform
