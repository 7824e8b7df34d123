#pragma once
// A panel with a caption that reports clicks, as the homepage link needs.
#include <functional>

#include <QLabel>

namespace platform {

class ClickablePanel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace platform
