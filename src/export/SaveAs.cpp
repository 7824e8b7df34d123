#include <filesystem>
#include <system_error>

#include "app/ViewForms.h"
#include "export/PageConversion.h"
#include "export/PageRefusal.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/ListView.h"
#include "platform/UserInteraction.h"

namespace {

// The hourglass for as long as a file is copied or converted, then the default
// cursor, however the work ends.
class HourGlass {
public:
    HourGlass() { platform::User().SetCursor(platform::TCursor::crHourGlass); }
    ~HourGlass() {
        try {
            platform::User().SetCursor(platform::TCursor::crDefault);
        } catch (...) {
        }
    }
    HourGlass(const HourGlass&) = delete;
    HourGlass& operator=(const HourGlass&) = delete;
};

QString SaveFilter(const QString& extension) {
    if (extension == ".jpg") return QStringLiteral("JPG/JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg");
    if (extension == ".gif") return QStringLiteral("GIF Files (*.gif)|*.gif");
    if (extension == ".png") return QStringLiteral("PNG Files (*.png)|*.png");
    if (extension == ".bmp") return QStringLiteral("BMP Files (*.bmp)|*.bmp");
    if (extension == ".tif") return QStringLiteral("TIF/TIFF Files (*.tif;*.tiff)|*.tif;*.tiff");
    return QString();
}

// The file name's part from its last dot on, or empty; ".jpeg" counts as ".jpg".
QString SourceExtension(const QString& path) {
    const QString name = path.mid(path.lastIndexOf('/') + 1);
    const qsizetype dot = name.lastIndexOf('.');
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    return extension == ".jpeg" ? QStringLiteral(".jpg") : extension;
}

bool SameFile(const QString& a, const QString& b) {
    std::error_code error;
    return std::filesystem::equivalent(platform::ToPath(a), platform::ToPath(b), error);
}

// Nothing at all at the path, not even a link.
bool NothingAt(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found;
}

}  // namespace

void TViewForm::SaveAsJPGMenuItemClick(QObject*) { SaveCurrentPage(QStringLiteral(".jpg")); }
void TViewForm::SaveAsBMPMenuItemClick(QObject*) { SaveCurrentPage(QStringLiteral(".bmp")); }
void TViewForm::SaveAsGIFMenuItemClick(QObject*) { SaveCurrentPage(QStringLiteral(".gif")); }
void TViewForm::SaveAsPNGMenuItemClick(QObject*) { SaveCurrentPage(QStringLiteral(".png")); }
void TViewForm::SaveAsTIFFMenuItemClick(QObject*) { SaveCurrentPage(QStringLiteral(".tif")); }

void TViewForm::SaveCurrentPage(const QString& Extension) {
    using namespace platform;
    if (FDocumentFile.isEmpty() || !FPageImage->Visible() || FCurrentPage == 0) return;
    QListWidgetItem* item = ListView->item(FCurrentPage - 1);
    const QStringList subItems = item ? TListView::SubItems(item) : QStringList();
    if (subItems.isEmpty()) return;
    const QString source = subItems.first();
    if (!FileExists(ToPath(source))) return;
    const QString sourceExtension = SourceExtension(source);

    // A page that cannot make a file of this format is refused before the user
    // picks a target, so that no existing file is put at risk for nothing.
    if (const QString refusal = PageRefusal(ToPath(source), Extension); !refusal.isEmpty()) {
        ShowErrorBox(refusal);
        return;
    }

    if (Extension != SaveDialog->DefaultExt) {
        SaveDialog->DefaultExt = Extension;
        SaveDialog->Filter = SaveFilter(Extension);
    }
    SaveDialog->FileName.clear();
    if (!SaveDialog->Execute()) return;
    const QString target = SaveDialog->FileName;

    // The workspace's files are the open document: replacing one would delete
    // the very file to be read, or spoil a page or the converted document.
    if (LiesInFolder(ToPath(target), ToPath(FWorkFolder)) || SameFile(target, source) || SameFile(target, FWorkTiff)) {
        ShowErrorBox("Cannot save to \"" + target +
                     "\": the program keeps the open document's working files there. Please choose another folder.");
        return;
    }

    if (FileExists(ToPath(target))) {
        const QString question = "The image file \"" + target + "\" file already exists. Do you want to overwrite it?";
        if (User().MessageBox(TMsgDlgType::mtConfirmation, MessageBoxCaption(TMsgDlgType::mtConfirmation), question,
                              mbYes | mbNo) != TModalResult::mrYes)
            return;
        DeleteFile(ToPath(target));
    }

    HourGlass hourGlass;
    if (Extension == ".tif") {
        CopyFile(ToPath(FWorkTiff), ToPath(target));
    } else if (sourceExtension == Extension) {
        CopyFile(ToPath(source), ToPath(target));
    } else {
        // A part of a picture must not pass for the whole of it: what a failed
        // conversion made at the target goes, and its error goes on. Only a
        // file it made is removed, never one that was there before it.
        const bool targetWasFree = NothingAt(ToPath(target));
        try {
            ConvertPage(ToPath(source), sourceExtension.toStdString(), ToPath(target), Extension.toStdString());
        } catch (...) {
            if (targetWasFree) DeleteFile(ToPath(target));
            throw;
        }
    }
}
