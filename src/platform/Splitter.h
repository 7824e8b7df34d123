#pragma once
// TSplitter: a QSplitter that snaps the way the class library's splitter does. A drag
// that would leave the control before a handle narrower than that control's minimum
// width collapses it to nothing at once (Qt itself waits until half the minimum).
// Controls marked not collapsible stop at their minimum width.
#include <QSplitter>

namespace platform {

class TSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit TSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    QSplitterHandle* createHandle() override;
};

}  // namespace platform
