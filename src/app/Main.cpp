#include <QApplication>

#include "app/ViewForms.h"
#include "platform/Application.h"
#include "platform/TerminationSignals.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // The main window owns its task-bar button: it is a top-level window of its own.
    platform::Application::SetTitle(QStringLiteral("Folvane"));
    QApplication::setApplicationName(QStringLiteral("Folvane"));
    // Caught before the window exists, so that a signal during the command-line
    // open ends the program with its clean-up too.
    platform::CatchTerminationSignals();
    auto* form = new TViewForm();
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->show();
    const int result = application.exec();
    delete form;
    return result;
}
