#pragma once
// Lets a window put off a close asked for while it is busy (by the window
// manager, Alt+F4 or code): while holdClose answers true, the close is refused
// here, and the window carries it out itself once it is free.
#include <functional>

#include <QObject>

class QWidget;

namespace platform {

class CloseFilter : public QObject {
    Q_OBJECT
public:
    CloseFilter(QWidget* window, std::function<bool()> holdClose);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> holdClose_;
};

}  // namespace platform
