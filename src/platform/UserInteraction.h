#pragma once
// Everything that asks or tells the user goes through this one interface, so that
// tests can answer instead of a person.
#include <memory>

#include <QString>

namespace platform {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

enum TMsgDlgBtn : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
using TMsgDlgButtons = unsigned;

enum class TModalResult { mrNone, mrOk, mrCancel, mrYes, mrNo };

enum class TCursor { crDefault, crHourGlass };

// What a file dialog starts with and, after a chosen file, ends with.
struct FileDialogState {
    QString DefaultExt;  // added to a name typed without an extension
    QString Filter;      // "Description|*.a;*.b", the class library's form
    QString FileName;    // in: the name field; out: the chosen full path
};

class UserInteraction {
public:
    virtual ~UserInteraction() = default;
    virtual TModalResult MessageBox(TMsgDlgType type, const QString& caption, const QString& text,
                                    TMsgDlgButtons buttons) = 0;
    virtual bool RunOpenDialog(FileDialogState& state) = 0;
    virtual bool RunSaveDialog(FileDialogState& state) = 0;
    virtual bool OpenUrl(const QString& address) = 0;
    virtual void SetCursor(TCursor cursor) = 0;
};

// The interaction in force; the Qt one unless a test installed its own.
UserInteraction& User();
// Installs a replacement and returns the one it replaces (null for the built-in one).
std::unique_ptr<UserInteraction> InstallUserInteraction(std::unique_ptr<UserInteraction> replacement);

// The caption the class library gives a message box of each type.
QString MessageBoxCaption(TMsgDlgType type);

// An error box (error icon, OK) with the class library's caption.
void ShowErrorBox(const QString& text);

}  // namespace platform
