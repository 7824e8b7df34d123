/*
 * Shows a message in the status overlay, centred over the client area, or hides the overlay when
 * the text is empty, then lets pending events run.
 */
#include <QFrame>
#include <QLabel>

#include "app/ViewForms.h"
#include "platform/Application.h"

void TViewForm::ShowStatus(const QString& Text) {
    MsgPanel->setText(Text);
    if (Text.isEmpty()) {
        if (!MsgTabControl->isHidden()) MsgTabControl->hide();
    } else {
        // Centred across the client area, its lower edge on the client area's middle.
        const int left = (ClientWidth() - MsgTabControl->width()) / 2;
        // In an 800 x 600 client area a 300 x 60 overlay goes to left 250 and top 240, so its
        // lower edge sits at 300.
        const int top = ClientHeight() / 2 - MsgTabControl->height();
        if (MsgTabControl->x() != left) MsgTabControl->move(left, MsgTabControl->y());
        if (MsgTabControl->y() != top) MsgTabControl->move(MsgTabControl->x(), top);
        if (MsgTabControl->isHidden()) {
            MsgTabControl->show();
            MsgTabControl->raise();
        }
    }
    platform::Application::ProcessMessages();
}
