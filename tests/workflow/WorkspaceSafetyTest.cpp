// Other users share the temp directory and can read the workspace name off the
// reservation file: whatever they put at that name must never lose a file of
// theirs, and must not stop the program from opening documents.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "platform/ListView.h"
#include "support/ProgramFolder.h"
#include "support/StandardErrorCapture.h"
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

// A temp directory in which another user can rename or delete our entries, or
// above which someone can, could have our workspace taken away and replaced
// while the converter and the decoding write into it: the open is refused, and a
// line on standard error says why. Nothing is made there.
TEST_F(WorkspaceSafety, ATempDirectoryOthersCanChangeIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    const QString doc = Document();
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path& root)> make;  // the temp directory
        std::string why;                                       // after "cannot use the temp folder ...: "
    };
    const Case cases[] = {
        {"writable by others",
         [](const fs::path& root) {
             fs::create_directory(root / "tmp");
             ::chmod((root / "tmp").c_str(), 0777);
             return root / "tmp";
         },
         "other users can write to \"{root}/tmp\""},
        {"sticky but another user's",
         [](const fs::path& root) {
             fs::create_directory(root / "tmp");
             ::chmod((root / "tmp").c_str(), 01777);
             EXPECT_EQ(::chown((root / "tmp").c_str(), 65534, 65534), 0);
             return root / "tmp";
         },
         "\"{root}/tmp\" belongs to another user"},
        {"another user's, closed to others",
         [](const fs::path& root) {
             fs::create_directory(root / "tmp");
             ::chmod((root / "tmp").c_str(), 0755);
             EXPECT_EQ(::chown((root / "tmp").c_str(), 65534, 65534), 0);
             return root / "tmp";
         },
         "\"{root}/tmp\" belongs to another user"},
        {"in a folder writable by others",
         [](const fs::path& root) {
             fs::create_directories(root / "open" / "tmp");
             ::chmod((root / "open").c_str(), 0777);
             ::chmod((root / "open" / "tmp").c_str(), 0700);
             return root / "open" / "tmp";
         },
         "other users can write to \"{root}/open\""},
        {"in a folder group members can write",
         [](const fs::path& root) {
             fs::create_directories(root / "group" / "tmp");
             ::chmod((root / "group").c_str(), 0775);
             return root / "group" / "tmp";
         },
         "other users can write to \"{root}/group\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = WorkDir / ("case-" + std::to_string(&c - cases));
        fs::create_directories(root);
        const fs::path tempDir = c.make(root);
        qputenv("TMPDIR", QByteArray::fromStdString(tempDir.string()));
        User().Boxes.clear();
        CreateForm();
        StandardErrorCapture standardError;
        Form().OpenDocument(doc);

        EXPECT_EQ(User().BoxTexts(), std::vector<QString>{"Error, cannot create temp folder."});
        std::string why = c.why;
        why.replace(why.find("{root}"), 6, root.string());
        EXPECT_EQ(standardError.Lines(), std::vector<std::string>{"folvane: cannot use the temp folder \"" +
                                                                  tempDir.string() + "/\": " + why});
        EXPECT_TRUE(fs::is_empty(tempDir));
        EXPECT_EQ(Form().ListView->count(), 0);
        DestroyForm();
    }
}

// The temp directory is judged at every open, as it may have been opened to
// others since the last one.
TEST_F(WorkspaceSafety, TheTempDirectoryIsJudgedAtEveryOpen) {
    const QString doc = Document();
    CreateForm();
    Form().OpenDocument(doc);
    ASSERT_EQ(Form().ListView->count(), 1);
    ::chmod(TempDir.c_str(), 0777);
    Form().OpenDocument(doc);
    EXPECT_EQ(User().BoxTexts(), std::vector<QString>{"Error, cannot create temp folder."});
    EXPECT_EQ(Form().ListView->count(), 0);
    ::chmod(TempDir.c_str(), 0755);
    Form().OpenDocument(doc);
    EXPECT_EQ(Form().ListView->count(), 1);
}

// A temp directory reached through a link is used by its real path: the link
// lies in a folder that other users may write, where they could swap it for one
// to a folder of their own at any moment.
TEST_F(WorkspaceSafety, ATempDirectoryIsUsedByItsRealPath) {
    const fs::path open = WorkDir / "open";
    fs::create_directories(open);
    ::chmod(open.c_str(), 01777);
    const fs::path real = WorkDir / "real";
    fs::create_directories(real);
    fs::create_directory_symlink(real, open / "tmp");
    qputenv("TMPDIR", QByteArray::fromStdString((open / "tmp").string()));
    const QString doc = Document();
    CreateForm();
    EXPECT_EQ(fs::path(Form().FWorkFolder.toStdString()).parent_path().parent_path(), real);
    Form().OpenDocument(doc);
    EXPECT_EQ(User().BoxTexts(), std::vector<QString>{});
    EXPECT_EQ(Form().ListView->count(), 1);
}

// When no workspace name can be made (here: the temp directory is missing at
// start), that open fails, but the next one tries again and can succeed.
TEST_F(WorkspaceSafety, EachOpenTriesAgainForAWorkspaceName) {
    const QString doc = Document();
    const fs::path later = WorkDir / "later";
    qputenv("TMPDIR", QByteArray::fromStdString(later.string()));
    CreateForm();
    ASSERT_TRUE(Form().FWorkFolder.isEmpty());
    Form().OpenDocument(doc);
    EXPECT_EQ(User().BoxTexts(), std::vector<QString>{"Error, cannot create temp folder."});

    fs::create_directories(later);
    User().Boxes.clear();
    Form().OpenDocument(doc);
    EXPECT_EQ(User().BoxTexts(), std::vector<QString>{});
    EXPECT_EQ(Form().ListView->count(), 1);
    EXPECT_EQ(fs::path(Form().FWorkFolder.toStdString()).parent_path().parent_path(), later);
    const fs::path workspace = Form().FWorkFolder.toStdString();
    DestroyForm();
    EXPECT_FALSE(fs::exists(workspace));
}
