/*
 * Keeps the title in a function-local static and forwards event processing to Qt. It turns
 * whatever exception is being handled into a message box captioned with that title.
 */
#include "platform/Application.h"

#include <exception>

#include <QCoreApplication>

#include "platform/UserInteraction.h"

namespace platform::Application {

namespace {
QString& TitleStore() {
    static QString title;
    return title;
}
}  // namespace

QString Title() { return TitleStore(); }
void SetTitle(const QString& title) { TitleStore() = title; }

void ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void HandleException() {
    QString message;
    try {
        // Rethrows the exception being handled so that its type picks the message; called outside
        // a catch, this would terminate the program.
        throw;
    } catch (const std::bad_alloc&) {
        message = QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    try {
        User().MessageBox(TMsgDlgType::mtError, Title(), message, mbOK);
    } catch (...) {
        // Nothing more can be told.
    }
}

}  // namespace platform::Application
