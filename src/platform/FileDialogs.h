#pragma once
// TOpenDialog and TSaveDialog: the state a file dialog keeps between runs.
#include "platform/UserInteraction.h"

namespace platform {

class TOpenDialog : public FileDialogState {
public:
    // True when the user chose a file; FileName then holds its full path.
    bool Execute() { return User().RunOpenDialog(*this); }
};

class TSaveDialog : public FileDialogState {
public:
    bool Execute() { return User().RunSaveDialog(*this); }
};

}  // namespace platform
