/*
 * Tests how workspace names are reserved and how the window's workspace folder is cleared and
 * deleted. `UniqueTempName` leaves a `.tmp` reservation file in the temp directory and returns a
 * name derived from it. Creating the form reserves one such name for `FWorkFolder`.
 * `ClearWorkspace` and `DestroyForm` then remove only the files the form accounts for, or the
 * private folder tree itself. Message boxes land in `User().Boxes`, and several tests check that
 * list stays empty.
 */
#include <sys/stat.h>

#include <fstream>

#include "platform/Files.h"
#include "support/WindowFixture.h"
#include "workflow/Workspace.h"

namespace fs = std::filesystem;
using WorkspaceTest = WindowFixture;

namespace {
// Only the top level of `dir` is scanned, and only `.tmp` entries count, so other files in the
// temp directory do not disturb the counts below.
std::vector<fs::path> Reservations(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".tmp") found.push_back(e.path());
    return found;
}
void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
// The workspace folder as the open makes it: closed to everyone else.
void MakeWorkspace(const fs::path& p) {
    fs::create_directories(p);
    ::chmod(p.c_str(), 0700);
}
}  // namespace

TEST_F(WorkspaceTest, NameFollowsTheReservationFile) {
    const QString name = UniqueTempName("temp");
    const auto reservations = Reservations(TempDir);
    ASSERT_EQ(reservations.size(), 1u);
    const std::string reservation = reservations[0].string();
    // The name is the reservation path with its four-character ".tmp" cut off and the prefix
    // appended, so "…/~~1A.tmp" with prefix "temp" gives "…/~~1Atemp".
    EXPECT_EQ(name.toStdString(), reservation.substr(0, reservation.size() - 4) + "temp");
    // The file name holds no dot, so it cannot end in ".tmp" and be taken for a reservation.
    EXPECT_FALSE(fs::path(name.toStdString()).filename().string().find('.') != std::string::npos);
    // Reserving makes only the `.tmp` file; the folder itself is created later.
    EXPECT_FALSE(fs::exists(name.toStdString()));
    // With its final separator the folder path is one character longer than the reservation's.
    CreateForm();
    // Creating the form reserves a second name, next to the probe's.
    const auto all = Reservations(TempDir);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(Form().FWorkFolder.size(), QString::fromStdString(all[0].string()).size() + 1);
}

TEST_F(WorkspaceTest, TakenNamesAreSkippedAndOnlyAPrivateFolderIsAdopted) {
    // Occupy every name the service could give next with something that is not ours to use.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> occupy;
        bool adopted;
    };
    const fs::path elsewhere = WorkDir / "elsewhere";
    fs::create_directories(elsewhere);
    const Case cases[] = {
        {"ordinary file", [](const fs::path& p) { Touch(p); }, false},
        {"folder open to others", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0755); }, false},
        {"link to a folder", [&](const fs::path& p) { fs::create_directory_symlink(elsewhere, p); }, false},
        {"private folder", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0700); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The service counts up from its last number: occupy the name of the next one.
        const QString probe = UniqueTempName("temp");
        const QString last = fs::path(probe.toStdString()).filename().string().c_str();
        // The file name is "~~", hex digits, then "temp"; `mid(2, size - 6)` keeps the digits. For
        // "~~1Ftemp" that is 0x1F = 31, and 31 % 0xFFFF + 1 = 32 gives "~~20temp".
        const unsigned number = last.mid(2, last.size() - 6).toUInt(nullptr, 16) % 0xFFFF + 1;
        const QString expected = QString::fromStdString(TempDir.string()) + "/~~" +
                                 QString::number(number, 16).toUpper() + "temp";
        // The occupant is planted before asking, so the service meets it on its very next number.
        c.occupy(expected.toStdString());
        const QString name = UniqueTempName("temp");
        if (c.adopted) EXPECT_EQ(name, expected);
        else EXPECT_NE(name, expected);
        // A name that is not adopted must be one that nothing occupies yet.
        EXPECT_FALSE(fs::exists(name.toStdString()) && !c.adopted);
    }
}

TEST_F(WorkspaceTest, ClearWorkspaceDeletesTheCountedFilesOnly) {
    CreateForm();
    TViewForm& form = Form();
    MakeWorkspace(form.FWorkFolder.toStdString());
    const fs::path folder = form.FWorkFolder.toStdString();
    // `other.txt` and `3.bmp` lie outside the counted set, which runs from 0.bmp to 2.bmp when
    // `FPageCount` is 3.
    for (const char* name : {"temp.tiff", "temp.log", "0.bmp", "2.bmp", "3.bmp", "other.txt"}) Touch(folder / name);
    form.FPageCount = 3;  // the second page's bitmap is missing
    form.FCurrentPage = 2;
    form.FDocumentFile = "/docs/a.mdi";
    form.setWindowTitle("Folvane - /docs/a.mdi");
    // A missing counted bitmap is passed over without a message box, and the page state, document
    // file and title are reset along with the files.
    form.ClearWorkspace();
    EXPECT_FALSE(fs::exists(folder / "temp.tiff"));
    EXPECT_FALSE(fs::exists(folder / "temp.log"));
    EXPECT_FALSE(fs::exists(folder / "0.bmp"));
    EXPECT_FALSE(fs::exists(folder / "2.bmp"));
    EXPECT_TRUE(fs::exists(folder / "3.bmp"));
    EXPECT_TRUE(fs::exists(folder / "other.txt"));
    EXPECT_EQ(form.FCurrentPage, 0);
    EXPECT_EQ(form.FPageCount, 0);
    EXPECT_TRUE(form.FDocumentFile.isEmpty());
    EXPECT_EQ(form.windowTitle(), "Folvane");
    EXPECT_TRUE(User().Boxes.empty());
}

TEST_F(WorkspaceTest, CloseDeletesTheFolderTreeAndNothingWhenThereIsNone) {
    CreateForm();
    const fs::path folder = Form().FWorkFolder.toStdString();
    // A form that never opened a document never created its folder, so closing must not fail on
    // the absent path.
    DestroyForm();  // never opened: no folder, nothing to delete
    EXPECT_FALSE(fs::exists(folder));

    CreateForm();
    const fs::path second = Form().FWorkFolder.toStdString();
    // The test creates the private folder itself, as an open would.
    MakeWorkspace(second);
    fs::create_directories(second / "nested");
    Touch(second / "nested" / "x.bmp");
    Touch(second / "0.bmp");
    DestroyForm();
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(User().Boxes.empty());
}

TEST_F(WorkspaceTest, WithoutATempDirectoryNothingIsEverTouched) {
    // A `TMPDIR` that does not exist leaves no name to reserve, so both workspace paths stay empty
    // and closing has nothing to delete.
    qputenv("TMPDIR", QByteArray::fromStdString((TempDir / "missing").string()));
    CreateForm();
    EXPECT_TRUE(Form().FWorkFolder.isEmpty());
    EXPECT_TRUE(Form().FWorkTiff.isEmpty());
    DestroyForm();
    EXPECT_TRUE(User().Boxes.empty());
}

TEST_F(WorkspaceTest, LongWorkspacePathIsDeletedAtClose) {
    fs::path deep = TempDir;
    while (deep.string().size() < 300) deep /= std::string(40, 'd');
    fs::create_directories(deep);
    qputenv("TMPDIR", QByteArray::fromStdString(deep.string()));
    CreateForm();
    const fs::path folder = Form().FWorkFolder.toStdString();
    MakeWorkspace(folder);
    Touch(folder / "0.bmp");
    DestroyForm();
    EXPECT_FALSE(fs::exists(folder));
}
