#pragma once
// A user that answers from a script and records every question, so that no test
// ever shows a real modal box.
#include <deque>
#include <functional>
#include <vector>

#include "platform/UserInteraction.h"
#include "support/QtPrinters.h"

struct RecordedBox {
    platform::TMsgDlgType Type;
    QString Caption;
    QString Text;
    platform::TMsgDlgButtons Buttons;
};

struct RecordedDialog {
    bool Save;  // false for the open dialog
    platform::FileDialogState StateBefore;
};

class ScriptedUserInteraction : public platform::UserInteraction {
public:
    // Answers, taken in order; when none is left: OK for boxes, cancel for dialogs.
    std::deque<platform::TModalResult> BoxAnswers;
    std::deque<QString> DialogAnswers;  // an empty string cancels
    // Runs when a box or dialog is shown, before it answers (to act "while it is open").
    std::function<void()> OnShow;
    bool OpenUrlResult = true;

    std::vector<RecordedBox> Boxes;
    std::vector<RecordedDialog> Dialogs;
    std::vector<QString> OpenedUrls;
    std::vector<platform::TCursor> Cursors;

    platform::TModalResult MessageBox(platform::TMsgDlgType type, const QString& caption, const QString& text,
                                      platform::TMsgDlgButtons buttons) override;
    bool RunOpenDialog(platform::FileDialogState& state) override;
    bool RunSaveDialog(platform::FileDialogState& state) override;
    bool OpenUrl(const QString& address) override;
    void SetCursor(platform::TCursor cursor) override;

    // The texts of the boxes shown so far.
    std::vector<QString> BoxTexts() const;

private:
    bool RunDialog(bool save, platform::FileDialogState& state);
};

// Installs a scripted user for the life of the object.
class ScriptedUserScope {
public:
    ScriptedUserScope();
    ~ScriptedUserScope();
    ScriptedUserInteraction& User() { return *user_; }

private:
    ScriptedUserInteraction* user_;
    std::unique_ptr<platform::UserInteraction> previous_;
};
