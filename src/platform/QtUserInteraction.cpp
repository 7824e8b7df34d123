/*
 * Shows the program's message boxes, open and save dialogs, web addresses and busy cursor through
 * Qt widgets, each parented to the window active at the call. The file dialogs read and write a
 * FileDialogState: its filter is turned into Qt's form, its default extension loses a leading dot,
 * its file name is preselected and, on acceptance, replaced by the first chosen file. SetCursor
 * restores its own override before setting another, so it never stacks more than one.
 */
#include "platform/QtUserInteraction.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include "platform/MessageText.h"

namespace platform {

namespace {

// "Description|*.a;*.b" becomes Qt's "Description (*.a *.b)".
QString QtFilter(const QString& filter) {
    // Parts are taken in pairs, description then patterns, and an odd trailing part is dropped.
    // Example: "Text files|*.txt;*.log|All|*" gives "Text files (*.txt *.log);;All (*)".
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        // The description already names the patterns in brackets; Qt reads the last brackets.
        if (!description.contains(QLatin1Char('('))) description += QStringLiteral(" (") + patterns + QLatin1Char(')');
        else description = description.left(description.lastIndexOf(QLatin1Char('('))) + QLatin1Char('(') + patterns + QLatin1Char(')');
        filters << description;
    }
    return filters.join(QStringLiteral(";;"));
}

// Null when no window of the application is active, and the dialogs and box then have no parent.
QWidget* ActiveWindow() { return QApplication::activeWindow(); }

}  // namespace

TModalResult QtUserInteraction::MessageBox(TMsgDlgType type, const QString& caption, const QString& text,
                                           TMsgDlgButtons buttons) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // A type not listed here keeps NoIcon.
    switch (type) {
        case TMsgDlgType::mtWarning: icon = QMessageBox::Warning; break;
        case TMsgDlgType::mtError: icon = QMessageBox::Critical; break;
        case TMsgDlgType::mtInformation: icon = QMessageBox::Information; break;
        case TMsgDlgType::mtConfirmation: icon = QMessageBox::Question; break;
    }
    // The text is never taken for HTML: a converter's message shows as it is written,
    // and nothing in it can make the box load a file.
    QMessageBox box(icon, caption, QString(), QMessageBox::NoButton, ActiveWindow());
    box.setTextFormat(Qt::PlainText);
    box.setText(ShownMessageText(text));
    if (buttons & mbYes) box.addButton(QMessageBox::Yes);
    if (buttons & mbNo) box.addButton(QMessageBox::No);
    if (buttons & mbOK) box.addButton(QMessageBox::Ok);
    if (buttons & mbCancel) box.addButton(QMessageBox::Cancel);
    // Any other result, such as the box closed without one of these buttons, counts as mrCancel.
    switch (box.exec()) {
        case QMessageBox::Yes: return TModalResult::mrYes;
        case QMessageBox::No: return TModalResult::mrNo;
        case QMessageBox::Ok: return TModalResult::mrOk;
        default: return TModalResult::mrCancel;
    }
}

bool QtUserInteraction::RunOpenDialog(FileDialogState& state) {
    QFileDialog dialog(ActiveWindow());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QtFilter(state.Filter));
    // ".txt" becomes "txt", since Qt takes the default suffix without its dot.
    dialog.setDefaultSuffix(QString(state.DefaultExt).remove(0, state.DefaultExt.startsWith('.') ? 1 : 0));
    if (!state.FileName.isEmpty()) dialog.selectFile(state.FileName);
    // A cancelled dialog leaves state.FileName as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    state.FileName = dialog.selectedFiles().first();
    return true;
}

bool QtUserInteraction::RunSaveDialog(FileDialogState& state) {
    QFileDialog dialog(ActiveWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The program asks before a file is replaced, not the dialog.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilter(QtFilter(state.Filter));
    dialog.setDefaultSuffix(QString(state.DefaultExt).remove(0, state.DefaultExt.startsWith('.') ? 1 : 0));
    if (!state.FileName.isEmpty()) dialog.selectFile(state.FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    state.FileName = dialog.selectedFiles().first();
    return true;
}

bool QtUserInteraction::OpenUrl(const QString& address) {
    return QDesktopServices::openUrl(QUrl(address));
}

void QtUserInteraction::SetCursor(TCursor cursor) {
    // Restoring first means any cursor other than crHourGlass just ends the wait cursor. Two
    // hourglass calls in a row still leave only one override for the next call to undo.
    if (cursorOverridden_) {
        QApplication::restoreOverrideCursor();
        cursorOverridden_ = false;
    }
    if (cursor == TCursor::crHourGlass) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursorOverridden_ = true;
    }
}

}  // namespace platform
