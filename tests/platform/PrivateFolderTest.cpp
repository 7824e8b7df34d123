/*
 * Checks that PrivateFolder::Open accepts only a real folder owned by the running user that group
 * and others cannot reach, and that deletions through an opened folder stay inside the folder that
 * was checked, even after its name is made to point elsewhere. MakePrivateFolder is checked to
 * create a 0700 folder and to report errno values. Each test builds its own tree under the scratch
 * root, so tests share no state.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "platform/PrivateFolder.h"
#include "support/Scratch.h"

namespace fs = std::filesystem;

namespace {
// Removes whatever an earlier run left, so each test starts from an empty folder of its own.
fs::path Fresh(const std::string& name) {
    auto dir = ScratchRoot() / "private" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}
void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
fs::path PrivateDir(const fs::path& p) {
    fs::create_directories(p);
    ::chmod(p.c_str(), 0700);
    return p;
}
// A folder holding the files a workspace holds, standing for someone else's.
fs::path Decoy(const fs::path& p) {
    fs::create_directories(p);
    for (const char* name : {"temp.tiff", "temp.log", "0.bmp"}) Touch(p / name);
    return p;
}
// True only while all three files that Decoy created are still there.
bool DecoyIntact(const fs::path& p) {
    return fs::exists(p / "temp.tiff") && fs::exists(p / "temp.log") && fs::exists(p / "0.bmp");
}
}  // namespace

TEST(PrivateFolderTest, OnlyARealFolderOfOursClosedToOthersIsOpened) {
    const fs::path root = Fresh("open");
    const fs::path mine = PrivateDir(root / "mine");
    struct Case {
        const char* what;
        std::function<fs::path()> make;
        bool opened;
    };
    // Each make lambda builds its object only when the loop calls it, so every case adds its own
    // entry to the shared root.
    const Case cases[] = {
        {"private folder", [&] { return mine; }, true},
        {"private folder with a final separator", [&] { return fs::path(mine.string() + "/"); }, true},
        {"nothing there", [&] { return root / "missing"; }, false},
        {"ordinary file", [&] { Touch(root / "file"); return root / "file"; }, false},
        {"link to a private folder", [&] { fs::create_directory_symlink(mine, root / "link"); return root / "link"; }, false},
        {"link with a final separator",
         [&] { fs::create_directory_symlink(mine, root / "link2"); return fs::path((root / "link2").string() + "/"); },
         false},
        {"folder open to group and others",
         [&] { fs::create_directory(root / "open"); ::chmod((root / "open").c_str(), 0755); return root / "open"; }, false},
        {"folder open to the group only",
         [&] { fs::create_directory(root / "group"); ::chmod((root / "group").c_str(), 0770); return root / "group"; },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An opened folder is any engaged optional; every rejected case must give an empty one.
        EXPECT_EQ(platform::PrivateFolder::Open(c.make()).has_value(), c.opened);
    }
}

TEST(PrivateFolderTest, AFolderOfAnotherUserIsNeverOpened) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    const fs::path theirs = PrivateDir(Fresh("foreign") / "theirs");
    // The folder goes to a fixed other user and group id, so it is owned by neither the test nor
    // the running user.
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(platform::PrivateFolder::Open(theirs).has_value());
}

TEST(PrivateFolderTest, RemoveTreeDeletesEverythingButNeverFollowsLinks) {
    const fs::path root = Fresh("tree");
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    Touch(outside / "keep.txt");
    const fs::path tree = PrivateDir(root / "work");
    fs::create_directories(tree / "a" / "b");
    Touch(tree / "a" / "b" / "deep.bmp");
    Touch(tree / "top.tiff");
    // Both links point outside the tree; removing the tree must remove the links themselves and
    // leave keep.txt in place.
    fs::create_directory_symlink(outside, tree / "link-to-outside");
    fs::create_symlink(outside / "keep.txt", tree / "a" / "file-link");

    // The trailing separator must not lead Open to follow or reject the path.
    const auto folder = platform::PrivateFolder::Open(tree.string() + "/");
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(folder->RemoveTree());
    // symlink_status keeps the check from following a link, so even a dangling link left at the
    // name would count as still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

// What is swapped in at the name after the check cannot redirect a deletion: it
// all happens in the folder that was checked.
TEST(PrivateFolderTest, ALinkSwappedInAfterTheCheckRedirectsNothing) {
    const fs::path root = Fresh("swap");
    const fs::path name = PrivateDir(root / "work");
    for (const char* file : {"temp.tiff", "temp.log", "0.bmp"}) Touch(name / file);
    const auto folder = platform::PrivateFolder::Open(name);
    ASSERT_TRUE(folder.has_value());
    // The checked folder moves away and a link to a decoy takes its name, so any path lookup after
    // Open would land in the decoy.
    fs::rename(name, root / "moved");
    const fs::path decoy = Decoy(root / "decoy");
    fs::create_directory_symlink(decoy, name);

    EXPECT_TRUE(folder->HasFile("temp.tiff"));
    EXPECT_TRUE(folder->DeleteFile("temp.tiff"));
    // The deletion reached the moved folder through the handle, not the decoy through the name.
    EXPECT_FALSE(fs::exists(root / "moved" / "temp.tiff"));
    EXPECT_FALSE(folder->RemoveTree());  // the name no longer leads to it, so it stays
    EXPECT_TRUE(fs::is_symlink(name));
    EXPECT_TRUE(DecoyIntact(decoy));
    // RemoveTree reported false and left the name alone, yet it still emptied the folder it had
    // checked.
    EXPECT_TRUE(fs::is_empty(root / "moved"));
}

TEST(PrivateFolderTest, AnEmptyFolderSwappedInAfterTheCheckIsNotRemoved) {
    const fs::path root = Fresh("swap-empty");
    const fs::path name = PrivateDir(root / "work");
    const auto folder = platform::PrivateFolder::Open(name);
    ASSERT_TRUE(folder.has_value());
    fs::rename(name, root / "moved");
    fs::create_directory(name);  // someone else's, empty
    EXPECT_FALSE(folder->RemoveTree());
    EXPECT_TRUE(fs::is_directory(name));
}

TEST(PrivateFolderTest, MadeClosedToEveryoneElse) {
    const fs::path root = Fresh("make");
    // With a zero umask, the permissions on disk show only what MakePrivateFolder itself asks for.
    const mode_t previous = ::umask(0);
    EXPECT_EQ(platform::MakePrivateFolder(root / "new/"), 0);
    ::umask(previous);
    EXPECT_EQ(fs::status(root / "new").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(platform::MakePrivateFolder(root / "new"), EEXIST);
    // A missing parent is reported rather than created.
    EXPECT_EQ(platform::MakePrivateFolder(root / "missing" / "new"), ENOENT);
}
