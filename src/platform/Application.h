#pragma once
// The application object: its title, message processing, and the default handler
// that shows an exception's message in an error box captioned with the title.
#include <QString>

namespace platform {

namespace Application {

QString Title();
void SetTitle(const QString& title);

// Handles every pending event and returns; waits for none.
void ProcessMessages();

// Call inside a catch block: shows the current exception's message.
void HandleException();

// Every handler that Qt calls runs through here: no exception ever crosses Qt.
template <typename F>
void Dispatch(F&& handler) {
    try {
        handler();
    } catch (...) {
        HandleException();
    }
}

}  // namespace Application

}  // namespace platform
