#include "support/ScriptedUserInteraction.h"

using namespace platform;

TModalResult ScriptedUserInteraction::MessageBox(TMsgDlgType type, const QString& caption, const QString& text,
                                                 TMsgDlgButtons buttons) {
    Boxes.push_back({type, caption, text, buttons});
    if (OnShow) OnShow();
    if (BoxAnswers.empty()) return TModalResult::mrOk;
    const TModalResult answer = BoxAnswers.front();
    BoxAnswers.pop_front();
    return answer;
}

bool ScriptedUserInteraction::RunDialog(bool save, FileDialogState& state) {
    Dialogs.push_back({save, state});
    if (OnShow) OnShow();
    if (DialogAnswers.empty()) return false;
    const QString answer = DialogAnswers.front();
    DialogAnswers.pop_front();
    if (answer.isEmpty()) return false;
    state.FileName = answer;
    return true;
}

bool ScriptedUserInteraction::RunOpenDialog(FileDialogState& state) { return RunDialog(false, state); }
bool ScriptedUserInteraction::RunSaveDialog(FileDialogState& state) { return RunDialog(true, state); }

bool ScriptedUserInteraction::OpenUrl(const QString& address) {
    OpenedUrls.push_back(address);
    return OpenUrlResult;
}

void ScriptedUserInteraction::SetCursor(TCursor cursor) { Cursors.push_back(cursor); }

std::vector<QString> ScriptedUserInteraction::BoxTexts() const {
    std::vector<QString> texts;
    for (const auto& box : Boxes) texts.push_back(box.Text);
    return texts;
}

ScriptedUserScope::ScriptedUserScope() {
    auto user = std::make_unique<ScriptedUserInteraction>();
    user_ = user.get();
    previous_ = InstallUserInteraction(std::move(user));
}

ScriptedUserScope::~ScriptedUserScope() { InstallUserInteraction(std::move(previous_)); }
