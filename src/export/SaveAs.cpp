#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/ViewForms.h"
#include "export/PageConversion.h"
#include "export/PageRefusal.h"
#include "platform/Errors.h"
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

// Why the target cannot be replaced by the saved file, or empty when it can: only
// a regular file is, or nothing. Opening a FIFO would wait for a reader, a device
// or a socket takes no file, and a folder holds files of its own. A link counts
// as what it leads to.
std::string TargetRefusal(const std::filesystem::path& target) {
    struct stat st;
    if (::stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    return S_ISDIR(st.st_mode) ? platform::SystemErrorText(EISDIR) : "Not a regular file";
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

    if (const std::string refusal = TargetRefusal(ToPath(target)); !refusal.empty())
        throw EFCreateError(ToPath(target).string(), refusal);

    if (FileExists(ToPath(target))) {
        const QString question = "The image file \"" + target + "\" file already exists. Do you want to overwrite it?";
        if (User().MessageBox(TMsgDlgType::mtConfirmation, MessageBoxCaption(TMsgDlgType::mtConfirmation), question,
                              mbYes | mbNo) != TModalResult::mrYes)
            return;
        DeleteFile(ToPath(target));
    }

    // The file is made new, never through a link: when the old one could not be
    // deleted, or something else was put at the name while the question waited,
    // nothing is written and the error says so. What a failed write made is
    // removed again, and only that.
    const FilePlace place = FilePlace::New(ToPath(target));
    HourGlass hourGlass;
    if (Extension == ".tif") {
        CopyFile(ToPath(FWorkTiff), place);
    } else if (sourceExtension == Extension) {
        CopyFile(ToPath(source), place);
    } else {
        ConvertPage(ToPath(source), sourceExtension.toStdString(), place, Extension.toStdString());
    }
}
