#include <fstream>

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/TempNames.h"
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

TEST(FilesTest, CopyFileReplacesTheTargetAndReportsFailure) {
    const fs::path root = Fresh("copy");
    std::ofstream(root / "a") << "new contents";
    std::ofstream(root / "b") << "old contents that are longer";
    EXPECT_TRUE(platform::CopyFile(root / "a", root / "b"));
    std::ifstream in(root / "b");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "new contents");
    EXPECT_FALSE(platform::CopyFile(root / "missing", root / "c"));
    EXPECT_FALSE(platform::CopyFile(root / "a", root / "a-file-as-folder" / "x"));
}

TEST(FilesTest, TempNamesAreExclusiveUpperCaseHex) {
    const fs::path root = Fresh("names");
    const auto first = platform::CreateTempFileName(root, "~~");
    const auto second = platform::CreateTempFileName(root, "~~");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    const std::string name = first->filename().string();
    EXPECT_EQ(name.rfind("~~", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
    for (char c : name.substr(2, name.size() - 6)) EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << name;
    EXPECT_EQ(fs::status(*first).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(platform::CreateTempFileName(root / "missing", "~~"));
}
