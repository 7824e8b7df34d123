#include <unistd.h>

#include "app/ViewForms.h"
#include "platform/Application.h"

void TViewForm::EndOnTerminationSignal(int Signal) {
    // The signal can come in the middle of anything (an open, a modal box), so the
    // program ends from right here rather than through the message loop; what
    // the close would leave undone is only the destruction of the window.
    hide();
    platform::Application::Dispatch([&] { FormDestroy(this); });
    ::_exit(128 + Signal);
}
