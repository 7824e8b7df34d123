#include "workflow/Workspace.h"

#include <sys/stat.h>
#include <unistd.h>

#include "app/ViewForms.h"
#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/TempNames.h"

// The temp directory is shared with other users: a folder that is not a real
// folder of ours, closed to everyone else, must never become the workspace.
namespace {

bool NameTaken(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    return !IsPrivateFolder(QString::fromStdString(path));
}

}  // namespace

bool IsPrivateFolder(const QString& path) {
    std::string name = path.toStdString();
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    struct stat st;
    return ::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

QString UniqueTempName(const QString& ext) {
    const std::filesystem::path tempDir = platform::TempDirectory();
    if (!platform::DirectoryExists(tempDir)) return {};
    for (;;) {
        const auto reservation = platform::CreateTempFileName(tempDir, "~~");
        if (!reservation) return {};
        std::string candidate = reservation->string();
        const auto cut = candidate.find_last_of("./:");
        if (cut != std::string::npos && candidate[cut] == '.') candidate.erase(cut);
        candidate += ext.toStdString();
        if (!NameTaken(candidate)) return QString::fromStdString(candidate);
    }
}

bool DeleteFolderTree(const QString& folder) {
    return !folder.isEmpty() && platform::RemoveFolderTree(platform::ToPath(folder));
}

void TViewForm::ClearWorkspace() {
    // Without a workspace name no path may be built from it.
    if (!FWorkFolder.isEmpty()) {
        auto deleteQuietly = [](const QString& file) {
            try {
                platform::DeleteFile(platform::ToPath(file));
            } catch (...) {
            }
        };
        if (platform::FileExists(platform::ToPath(FWorkTiff))) deleteQuietly(FWorkTiff);
        if (platform::FileExists(platform::ToPath(FWorkLog))) deleteQuietly(FWorkLog);
        for (int i = 0; i < FPageCount; ++i) deleteQuietly(FWorkFolder + QString::number(i) + QStringLiteral(".bmp"));
    }
    FCurrentPage = 0;
    FPageCount = 0;
    FDocumentFile.clear();
    setWindowTitle(platform::Application::Title());
}
