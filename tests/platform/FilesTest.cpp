/*
 * Tests the platform file helpers. CopyFile must replace a target and map failures to the class
 * library's error messages. LiesInFolder must see through .., symbolic links and bind mounts when
 * judging whether a path lies in a folder. CreateTempFileName must make distinct, owner-only
 * names. Each test works in its own folder under the scratch root, which Fresh empties first so
 * that earlier runs leave nothing behind.
 */
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/TempNames.h"
#include "support/FileSizeLimit.h"
#include "support/Scratch.h"

namespace fs = std::filesystem;

namespace {
fs::path Fresh(const std::string& name) {
    auto dir = ScratchRoot() / "files" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}
void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
}  // namespace

namespace {
std::string ReadText(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The message of the error that copying source to target raises; empty if none.
std::string CopyError(const fs::path& source, const fs::path& target) {
    try {
        platform::CopyFile(source, target);
    } catch (const platform::EPlatformError& e) {
        return e.what();
    }
    return {};
}
}  // namespace

TEST(FilesTest, CopyFileReplacesTheTargetAndRaisesTheFileErrors) {
    const fs::path root = Fresh("copy");
    std::ofstream(root / "a") << "new contents";
    std::ofstream(root / "b") << "old contents that are longer";
    EXPECT_EQ(CopyError(root / "a", root / "b"), "");
    // The old contents are longer than the new, so this shows the target was truncated rather than
    // overwritten in place.
    EXPECT_EQ(ReadText(root / "b"), "new contents");
    EXPECT_EQ(CopyError(root / "missing", root / "c"),
              "Cannot open file \"" + (root / "missing").string() + "\". No such file or directory");
    // Here the source opens fine, but the target's parent is a regular file, so the error comes
    // from creation with the Not a directory text.
    EXPECT_EQ(CopyError(root / "a", root / "a" / "x"),
              "Cannot create file \"" + (root / "a" / "x").string() + "\". Not a directory");
    // Neither failing copy may leave a target behind.
    EXPECT_FALSE(fs::exists(root / "c"));
}

TEST(FilesTest, ACopyTheDiskRefusesRaisesTheSystemsReasonAndLeavesNoTarget) {
    const fs::path root = Fresh("fullcopy");
    std::ofstream(root / "big") << std::string(100000, 'x');
    std::ofstream(root / "target") << "old";
    std::string error;
    {
        // The size limit is scoped to this block, so the checks below and later tests write
        // without it.
        FileSizeLimit limit(4096);
        error = CopyError(root / "big", root / "target");
    }
    // 27 is EFBIG on Linux. The copy fails partway, and the message carries the system's code and
    // text.
    EXPECT_EQ(error, "I/O error 27: File too large");
    // The partly written target is removed, and the old target is not kept either.
    EXPECT_FALSE(fs::exists(root / "target"));
}

TEST(FilesTest, LiesInFolderSeesThroughDotDotAndLinks) {
    const fs::path root = Fresh("inside");
    const fs::path work = root / "work";
    fs::create_directories(work);
    fs::create_directories(root / "outside");
    fs::create_directories(root / "work2");
    Touch(work / "0.bmp");
    fs::create_directory_symlink(work, root / "outside" / "alias");
    fs::create_symlink(work / "0.bmp", root / "outside" / "page-link.png");
    fs::create_symlink(work / "new.png", root / "outside" / "dangling.png");
    // A relative link target resolves against the link's own folder, outside, so it names a
    // missing file in work.
    fs::create_symlink("../work/1.bmp", root / "outside" / "relative-dangling.png");
    // A chain of two links must be followed to its end.
    fs::create_symlink(root / "outside" / "page-link.png", root / "outside" / "link-to-link.png");
    struct Case {
        fs::path File;
        bool Inside;
    };
    // Paths that resolve into work count as inside even when the last component does not exist.
    // The .. is applied after links are resolved, so alias/.. leads to root, not to outside.
    const Case cases[] = {
        {work / "0.bmp", true},
        {work / "new.png", true},
        {work, true},
        {work / "missing" / ".." / "temp.log", true},
        {root / "outside" / ".." / "work" / "temp.tiff", true},
        {root / "outside" / "alias" / "1.bmp", true},
        {root / "outside" / "page-link.png", true},
        {root / "outside" / "link-to-link.png", true},
        {root / "outside" / "dangling.png", true},
        {root / "outside" / "relative-dangling.png", true},
        {root / "outside" / "x.png", false},
        {root / "work2" / "x.png", false},
        {work / ".." / "x.png", false},
        {root / "outside" / "alias" / ".." / "x.png", false},
    };
    // Each case is checked against the folder with and without a trailing slash, and the answer
    // must not change.
    for (const fs::path& folder : {work, fs::path(work.string() + "/")})
        for (const Case& c : cases) EXPECT_EQ(platform::LiesInFolder(c.File, folder), c.Inside) << c.File << " in " << folder;
}

// A second path to the workspace that no link explains, a bind mount of it, must
// not hide it. The mount is made in a child of its own mount namespace, so that
// nothing outside the test ever sees it.
TEST(FilesTest, LiesInFolderKnowsTheFolderThroughABindMount) {
    const fs::path root = Fresh("bind");
    const fs::path work = root / "work";
    const fs::path alias = root / "alias";
    fs::create_directories(work);
    fs::create_directories(alias);
    Touch(work / "1.bmp");
    // Only the child mounts, so the parent's namespace and every later test stay untouched.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit code 2 means the namespace or mount was refused, as without privileges, and the
        // parent then skips instead of failing.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(work.c_str(), alias.c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(2);
        // The child checks an existing file, a missing file against a trailing-slash folder, the
        // alias itself, and a path outside.
        const bool found = platform::LiesInFolder(alias / "1.bmp", work) &&
                           platform::LiesInFolder(alias / "new.bmp", work.string() + "/") &&
                           platform::LiesInFolder(alias, work) && !platform::LiesInFolder(root / "x.bmp", work);
        ::_exit(found ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal fails here instead of being read as an exit code.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no mount namespace for a bind mount here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FilesTest, TempNamesAreExclusiveUpperCaseHex) {
    const fs::path root = Fresh("names");
    // Two calls in the same folder with the same prefix must give different names.
    const auto first = platform::CreateTempFileName(root, "~~");
    const auto second = platform::CreateTempFileName(root, "~~");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    const std::string name = first->filename().string();
    EXPECT_EQ(name.rfind("~~", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
    // Between the two-character prefix and the four-character .tmp suffix, only digits and A to F
    // may appear.
    for (char c : name.substr(2, name.size() - 6)) EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << name;
    // Masking with perms::all drops any other bits, leaving just the owner read-write mode.
    EXPECT_EQ(fs::status(*first).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // In a folder that does not exist no name is made, and the result converts to false.
    EXPECT_FALSE(platform::CreateTempFileName(root / "missing", "~~"));
}
