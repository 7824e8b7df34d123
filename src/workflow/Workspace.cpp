#include "workflow/Workspace.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "app/ViewForms.h"
#include "platform/Application.h"
#include "platform/Diagnostics.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/PrivateFolder.h"
#include "platform/TempNames.h"

// The temp directory is shared with other users, who can read the workspace name
// off the reservation file and put something of their own there at any time.
// Nothing is made, emptied or deleted under that name unless it holds, at that
// moment, a real folder of ours closed to everyone else.
namespace {

bool NameTaken(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    return !platform::PrivateFolder::Open(path);
}

}  // namespace

QString UniqueTempName(const QString& ext) {
    const auto tempDir = platform::SafeTempDirectory();
    if (!tempDir) return {};
    for (;;) {
        const auto reservation = platform::CreateTempFileName(*tempDir, "~~");
        if (!reservation) return {};
        std::string candidate = reservation->string();
        const auto cut = candidate.find_last_of("./:");
        if (cut != std::string::npos && candidate[cut] == '.') candidate.erase(cut);
        candidate += ext.toStdString();
        if (!NameTaken(candidate)) return QString::fromStdString(candidate);
    }
}

bool DeleteFolderTree(const QString& folder) {
    if (folder.isEmpty()) return false;
    const auto opened = platform::PrivateFolder::Open(platform::ToPath(folder));
    return opened && opened->RemoveTree();
}

void TViewForm::NameWorkspace(const QString& folder) {
    FWorkFolder = folder;
    if (!FWorkFolder.isEmpty() && !FWorkFolder.endsWith(QLatin1Char('/'))) FWorkFolder += QLatin1Char('/');
    FWorkTiff = FWorkFolder.isEmpty() ? QString() : FWorkFolder + QStringLiteral("temp.tiff");
    FWorkLog = FWorkFolder.isEmpty() ? QString() : FWorkFolder + QStringLiteral("temp.log");
}

bool TViewForm::MakeWorkFolder() {
    // Judged at every open: the temp directory may have been opened to others
    // since the name was made.
    std::string why;
    if (!platform::SafeTempDirectory(&why)) {
        platform::Diagnose(why);
        return false;
    }
    // A name that could not be made before is tried again now, and a name that
    // someone else has taken over is given up once for a fresh one: either would
    // otherwise fail every later open.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (FWorkFolder.isEmpty()) NameWorkspace(UniqueTempName(QStringLiteral("temp")));
        if (FWorkFolder.isEmpty()) {
            platform::Diagnose("cannot make a name for the workspace folder in \"" + platform::TempDirectory().string() + "\"");
            return false;
        }
        const auto folder = platform::ToPath(FWorkFolder);
        const int error = platform::MakePrivateFolder(folder);
        if (error != 0 && error != EEXIST) throw platform::EInOutError(error, platform::SystemErrorText(error));
        if (platform::PrivateFolder::Open(folder)) return true;
        NameWorkspace(QString());
    }
    return false;
}

void TViewForm::ClearWorkspace() {
    // Every file is reached through the folder found to be ours, never by a path
    // that something put at the name afterwards could redirect.
    if (!FWorkFolder.isEmpty()) {
        if (const auto folder = platform::PrivateFolder::Open(platform::ToPath(FWorkFolder))) {
            for (const QString& file : {FWorkTiff, FWorkLog}) {
                const std::string name = platform::ToPath(file).filename().string();
                if (folder->HasFile(name)) folder->DeleteFile(name);
            }
            for (int i = 0; i < FPageCount; ++i) folder->DeleteFile(std::to_string(i) + ".bmp");
        }
    }
    FCurrentPage = 0;
    FPageCount = 0;
    FDocumentFile.clear();
    setWindowTitle(platform::Application::Title());
}
