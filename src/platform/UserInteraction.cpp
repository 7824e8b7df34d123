/*
 * Keeps the interaction in force, a test's installed replacement or else the built-in Qt one, and
 * gives message types their captions.
 */
#include "platform/UserInteraction.h"

#include "platform/QtUserInteraction.h"

namespace platform {

namespace {
std::unique_ptr<UserInteraction>& Installed() {
    static std::unique_ptr<UserInteraction> installed;
    return installed;
}
}  // namespace

UserInteraction& User() {
    static QtUserInteraction builtIn;
    auto& installed = Installed();
    // The built-in one is made on first use and stays, so it serves again once the replacement is
    // taken out.
    return installed ? *installed : static_cast<UserInteraction&>(builtIn);
}

std::unique_ptr<UserInteraction> InstallUserInteraction(std::unique_ptr<UserInteraction> replacement) {
    // Installing null takes the replacement out and hands it back.
    std::swap(Installed(), replacement);
    return replacement;
}

QString MessageBoxCaption(TMsgDlgType type) {
    switch (type) {
        case TMsgDlgType::mtWarning: return QStringLiteral("Warning");
        case TMsgDlgType::mtError: return QStringLiteral("Error");
        case TMsgDlgType::mtInformation: return QStringLiteral("Information");
        case TMsgDlgType::mtConfirmation: return QStringLiteral("Confirm");
    }
    return {};
}

void ShowErrorBox(const QString& text) {
    User().MessageBox(TMsgDlgType::mtError, MessageBoxCaption(TMsgDlgType::mtError), text, mbOK);
}

}  // namespace platform
