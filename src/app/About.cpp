/*
 * Builds the text of the about box and handles the two ways to see where the product comes from.
 * AboutText puts the program's name and homepage host above the converter's name and download
 * address, which it splits at its last slash so the folder and the file name sit on lines of their
 * own. AboutMenuItemClick shows that text in an information box, and WebPanelClick opens the
 * homepage address.
 */
#include "app/About.h"

#include "app/Homepage.h"
#include "app/ViewForms.h"
#include "platform/UserInteraction.h"

QString AboutText() {
    const QString download = QString::fromUtf8(ConverterDownloadAddress);
    // One past the last slash, so the slash stays on the homepage line: "a/b/c" gives 4, splitting
    // it into "a/b/" and "c"; with no slash lastIndexOf gives -1, so split is 0 and the whole
    // address lands on the last line.
    const int split = download.lastIndexOf(QLatin1Char('/')) + 1;
    const QStringList lines = {
        QStringLiteral("Folvane"),
        QStringLiteral("License: Freeware"),
        QStringLiteral("Homepage: ") + HomepageHost(),
        QString(),
        QStringLiteral("MDI to TIFF File Converter"),
        QStringLiteral("License: Freeware"),
        QStringLiteral("Homepage: ") + download.left(split),
        download.mid(split),
    };
    return lines.join(QStringLiteral("\r\n"));
}

void TViewForm::AboutMenuItemClick(QObject*) {
    using namespace platform;
    User().MessageBox(TMsgDlgType::mtInformation, MessageBoxCaption(TMsgDlgType::mtInformation), AboutText(), mbOK);
}

void TViewForm::WebPanelClick(QObject*) {
    // Nothing is reported when the desktop cannot open the address.
    platform::User().OpenUrl(QString::fromUtf8(HomepageAddress));
}
