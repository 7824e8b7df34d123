#include "app/ViewForms.h"
#include "platform/Application.h"
#include "platform/CommandLine.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/UserInteraction.h"

void TViewForm::OpenMenuItemClick(QObject*) {
    OpenDialog->FileName.clear();
    if (!OpenDialog->Execute()) return;
    OpenDocument(OpenDialog->FileName);
}

void TViewForm::OpenCommandLineDocument() {
    const QStringList arguments = platform::CommandLineArguments();
    if (arguments.size() == 1 && platform::FileExists(platform::ToPath(arguments.first())))
        OpenDocument(arguments.first());
}

void TViewForm::OpenDocument(const QString& FileName) {
    // Messages are processed inside an open, so the open command can come back
    // in the middle of one. Two opens interleaved on the same fields would list
    // one document's pages under the other's name: the later request waits until
    // the running open has ended, and only the last one asked for runs. A close
    // asked for meanwhile waits too, and then ends the program: no further open
    // runs.
    if (FOpening) {
        FPendingOpen = FileName;
        return;
    }
    FOpening = true;
    struct OpeningReset {
        TViewForm* form;
        ~OpeningReset() { form->FOpening = false; }
    } reset{this};
    QString next = FileName;
    for (;;) {
        try {
            OpenOneDocument(next);
        } catch (...) {
            if (!FPendingOpen && !FCloseAfterOpen) throw;
            platform::Application::HandleException();
        }
        if (!FPendingOpen || FCloseAfterOpen) break;
        next = *FPendingOpen;
        FPendingOpen.reset();
    }
    if (FCloseAfterOpen) {
        FOpening = false;
        FCloseAfterOpen = false;
        FPendingOpen.reset();
        close();
    }
}

void TViewForm::OpenOneDocument(const QString& FileName) {
    if (!CheckConverter()) return;
    ClearPageList();
    ClearWorkspace();
    FDocumentFile = FileName;
    if (!MakeWorkFolder()) {
        platform::ShowErrorBox(QStringLiteral("Error, cannot create temp folder."));
        return;
    }
    struct ShowPageArea {
        TViewForm* form;
        ~ShowPageArea() {
            try {
                if (form->FPageImage->isHidden()) form->FPageImage->show();
                form->ShowStatus(QString());
            } catch (...) {
            }
        }
    } finish{this};
    if (!RunConverter()) return;
    if (!platform::FileExists(platform::ToPath(FWorkTiff))) {
        platform::ShowErrorBox(QStringLiteral("Can not read this file."));
        return;
    }
    ExtractPages();
    BuildThumbnails();
    // Qt reads "[*]" in a caption as the place of its modified mark and drops it;
    // doubled, it shows as it is, so the path reads as the user named it.
    const QString shownPath = QString(FDocumentFile).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(platform::Application::Title() + QStringLiteral(" - ") + shownPath);
}
