#pragma once
#include "platform/UserInteraction.h"

namespace platform {

// The real thing: QMessageBox, QFileDialog, QDesktopServices and the override cursor.
class QtUserInteraction : public UserInteraction {
public:
    TModalResult MessageBox(TMsgDlgType type, const QString& caption, const QString& text,
                            TMsgDlgButtons buttons) override;
    bool RunOpenDialog(FileDialogState& state) override;
    bool RunSaveDialog(FileDialogState& state) override;
    bool OpenUrl(const QString& address) override;
    void SetCursor(TCursor cursor) override;

private:
    bool cursorOverridden_ = false;
};

}  // namespace platform
