// Other users share the temp directory and can read the workspace name off the
// reservation file: whatever they put at that name must never lose a file of
// theirs, and must not stop the program from opening documents.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "platform/ListView.h"
#include "support/ProgramFolder.h"
#include "support/TiffFixtures.h"
#include "support/WindowFixture.h"

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

// A folder that holds what a workspace holds, standing for someone else's files.
void FillLikeAWorkspace(const fs::path& p) {
    for (const char* name : {"temp.tiff", "temp.log", "0.bmp"}) Touch(p / name);
}
bool FilesIntact(const fs::path& p) {
    return fs::exists(p / "temp.tiff") && fs::exists(p / "temp.log") && fs::exists(p / "0.bmp");
}

struct Planted {
    const char* what;
    std::function<void(const fs::path& name, const fs::path& elsewhere)> plant;
    bool needsRoot;
};

// What can lie at the workspace name, other than our own private folder. The
// files that must stay are in `elsewhere`, or in the folder itself.
const Planted PlantedObjects[] = {
    {"link to someone's folder",
     [](const fs::path& name, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, name); }, false},
    {"folder open to others",
     [](const fs::path& name, const fs::path&) {
         fs::create_directory(name);
         ::chmod(name.c_str(), 0755);
         FillLikeAWorkspace(name);
     },
     false},
    {"folder of another user",
     [](const fs::path& name, const fs::path&) {
         fs::create_directory(name);
         ::chmod(name.c_str(), 0700);
         FillLikeAWorkspace(name);
         ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
     },
     true},
};

}  // namespace

class WorkspaceSafety : public WindowFixture {
protected:
    WorkspaceSafety() { LayOutProgramFolder(ProgramFolder); }

    QString Document() {
        const fs::path file = WorkDir / "doc.mdi";
        tiff_fixtures::WriteTiff(file, {tiff_fixtures::SolidPage(240, 320, {10, 100, 200, 255})});
        return QString::fromStdString(file.string());
    }
    static fs::path Name(const QString& folder) { return fs::path(folder.toStdString()).parent_path(); }
};

TEST_F(WorkspaceSafety, PlantedObjectsStayAndTheOpenMovesOn) {
    const QString doc = Document();
    for (const Planted& p : PlantedObjects) {
        SCOPED_TRACE(p.what);
        if (p.needsRoot && ::geteuid() != 0) continue;
        User().Boxes.clear();
        CreateForm();
        const fs::path name = Name(Form().FWorkFolder);
        const fs::path elsewhere = WorkDir / (std::string("elsewhere-") + std::to_string(&p - PlantedObjects));
        fs::create_directories(elsewhere);
        FillLikeAWorkspace(elsewhere);
        p.plant(name, elsewhere);
        const fs::path files = fs::is_symlink(name) ? elsewhere : name;

        Form().FPageCount = 1;
        Form().ClearWorkspace();
        EXPECT_TRUE(FilesIntact(files));

        Form().FPageCount = 1;
        Form().OpenDocument(doc);
        EXPECT_EQ(User().BoxTexts(), std::vector<QString>{});
        EXPECT_EQ(Form().ListView->count(), 1);
        const fs::path fresh = Name(Form().FWorkFolder);
        EXPECT_NE(fresh, name);
        EXPECT_TRUE(fs::exists(fresh / "0.bmp"));
        EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(Form().FWorkTiff.toStdString(), (fresh / "temp.tiff").string());
        EXPECT_TRUE(FilesIntact(files));

        DestroyForm();
        EXPECT_TRUE(FilesIntact(files));
        EXPECT_TRUE(fs::exists(fs::symlink_status(name)));
        EXPECT_FALSE(fs::exists(fresh));
    }
}

TEST_F(WorkspaceSafety, CloseDeletesOnlyOurPrivateFolder) {
    const QString doc = Document();
    struct Case {
        const char* what;
        std::function<void(const fs::path& workspace)> change;
        bool needsRoot;
    };
    const fs::path decoy = WorkDir / "decoy";
    const Case cases[] = {
        {"opened to others", [](const fs::path& w) { ::chmod(w.c_str(), 0755); }, false},
        {"given to another user", [](const fs::path& w) { ASSERT_EQ(::chown(w.c_str(), 65534, 65534), 0); }, true},
        {"replaced by a link",
         [&](const fs::path& w) {
             fs::create_directories(decoy);
             FillLikeAWorkspace(decoy);
             fs::rename(w, WorkDir / "moved-away");
             fs::create_directory_symlink(decoy, w);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) continue;
        CreateForm();
        Form().OpenDocument(doc);
        const fs::path workspace = Name(Form().FWorkFolder);
        ASSERT_TRUE(fs::exists(workspace / "0.bmp"));
        c.change(workspace);
        DestroyForm();
        EXPECT_TRUE(fs::exists(fs::symlink_status(workspace)));
        if (fs::is_symlink(workspace)) EXPECT_TRUE(FilesIntact(decoy));
        else EXPECT_TRUE(fs::exists(workspace / "0.bmp") && fs::exists(workspace / "temp.tiff"));
    }
}
