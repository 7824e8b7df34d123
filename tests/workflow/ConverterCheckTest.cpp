/*
 * Checks CheckConverter on the view form and the ConverterFingerprintMatches function it relies
 * on. Each test lays out a program folder with LayOutProgramFolder options (files left out,
 * executable size, one altered fingerprint byte), creates the form, and runs the check. A failing
 * check must return false and show exactly one error box with the reinstall text. A passing check
 * shows no box. Further tests check that the check changes nothing on disk, matches file names in
 * any case, reads the folder again on every call, and writes its reasons to standard error only
 * when it fails.
 */
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <vector>

#include "support/ProgramFolder.h"
#include "support/StandardErrorCapture.h"
#include "support/WindowFixture.h"
#include "workflow/ConverterCheck.h"

namespace {

// The only text a failing check may show, in an error box with a single OK button.
const QString ReinstallText = "Error, please reinstall this software.";

// Collects every path below folder, folders included, into a set so that two snapshots compare
// equal whatever order the directory walk gives.
std::set<std::filesystem::path> FilesUnder(const std::filesystem::path& folder) {
    std::set<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) files.insert(entry.path());
    return files;
}

}  // namespace

class ConverterCheckTest : public WindowFixture {
protected:
    // ASSERT_EQ leaves only this helper when the count is wrong, so front() is never reached on an
    // empty list.
    void ExpectOneReinstallBox() {
        ASSERT_EQ(User().Boxes.size(), 1u);
        const RecordedBox& box = User().Boxes.front();
        EXPECT_EQ(box.Type, platform::TMsgDlgType::mtError);
        EXPECT_EQ(box.Text, ReinstallText);
        EXPECT_EQ(box.Buttons, platform::TMsgDlgButtons(platform::mbOK));
    }
};

// 8192 bytes is the shortest executable the check accepts (8191 fails below), and 100000 shows
// that extra length is allowed.
TEST_F(ConverterCheckTest, EverythingInPlacePassesWithoutABox) {
    for (const std::size_t size : {std::size_t(8192), std::size_t(100000)}) {
        LayOutProgramFolder(ProgramFolder, {.ExecutableSize = size});
        // The form is created after the layout in each round, so each check sees the folder just
        // laid out.
        CreateForm();
        EXPECT_TRUE(Form().CheckConverter()) << size;
        EXPECT_TRUE(User().Boxes.empty());
    }
}

// One broken install: its name becomes the test's name, Options shape the folder, and
// FolderInstead optionally puts a folder where a file should be.
struct BrokenInstall {
    const char* Name;
    ProgramFolderOptions Options;
    const char* FolderInstead = nullptr;  // a folder of this name takes a file's place
};

// gtest calls this to print the parameter, so a failure names the case instead of dumping the
// struct's bytes.
void PrintTo(const BrokenInstall& broken, std::ostream* out) { *out << broken.Name; }

class ConverterCheckFailureTest : public ConverterCheckTest, public ::testing::WithParamInterface<BrokenInstall> {};

TEST_P(ConverterCheckFailureTest, ShowsOneBoxAndFails) {
    const BrokenInstall& broken = GetParam();
    LayOutProgramFolder(ProgramFolder, broken.Options);
    // The folder is made after the layout and has the same name as a file the layout left out, so
    // the check finds a folder under the expected name.
    if (broken.FolderInstead) std::filesystem::create_directory(ProgramFolder / broken.FolderInstead);
    CreateForm();
    EXPECT_FALSE(Form().CheckConverter());
    ExpectOneReinstallBox();
}

// The name generator turns each Name into the test's suffix, so names must be unique and usable as
// identifiers. 8191 is one byte short of the minimum, 4096 is half of it, and bytes 0 to 3 alter
// each of the four fingerprint bytes in turn.
INSTANTIATE_TEST_SUITE_P(
    Installs, ConverterCheckFailureTest,
    ::testing::Values(BrokenInstall{"NoConverter", {.LeaveOut = {"MDI2TIF.EXE"}}},
                      BrokenInstall{"NoCore", {.LeaveOut = {"MDTFCORE.DLL"}}},
                      BrokenInstall{"NoInk", {.LeaveOut = {"MDTFINK.DLL"}}},
                      BrokenInstall{"NoTools", {.LeaveOut = {"MSPTLS.DLL"}}},
                      BrokenInstall{"NoRichEdit", {.LeaveOut = {"RICHED20.DLL"}}},
                      BrokenInstall{"NothingAtAll",
                                    {.LeaveOut = {"MDI2TIF.EXE", "MDTFCORE.DLL", "MDTFINK.DLL", "MSPTLS.DLL",
                                                  "RICHED20.DLL"}}},
                      BrokenInstall{"FolderForALibrary", {.LeaveOut = {"MSPTLS.DLL"}}, "MSPTLS.DLL"},
                      BrokenInstall{"FolderForTheConverter", {.LeaveOut = {"MDI2TIF.EXE"}}, "MDI2TIF.EXE"},
                      BrokenInstall{"ConverterCutTo8191", {.ExecutableSize = 8191}},
                      BrokenInstall{"ConverterCutTo4096", {.ExecutableSize = 4096}},
                      BrokenInstall{"OtherBuildFirstByte", {.AlteredFingerprintByte = 0}},
                      BrokenInstall{"OtherBuildSecondByte", {.AlteredFingerprintByte = 1}},
                      BrokenInstall{"OtherBuildMiddleByte", {.AlteredFingerprintByte = 2}},
                      BrokenInstall{"OtherBuildLastByte", {.AlteredFingerprintByte = 3}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Two faults together (a missing library and a wrong fingerprint byte), then snapshots of both
// folders, the title and the document path before and after a failing check.
TEST_F(ConverterCheckTest, ChangesNothing) {
    LayOutProgramFolder(ProgramFolder, {.LeaveOut = {"MDTFINK.DLL"}, .AlteredFingerprintByte = 2});
    CreateForm();
    const auto programBefore = FilesUnder(ProgramFolder);
    const auto tempBefore = FilesUnder(TempDir);
    const QString titleBefore = Form().windowTitle();
    EXPECT_FALSE(Form().CheckConverter());
    EXPECT_EQ(FilesUnder(ProgramFolder), programBefore);
    EXPECT_EQ(FilesUnder(TempDir), tempBefore);
    EXPECT_EQ(Form().windowTitle(), titleBefore);
    // A failing check must not set a document to open.
    EXPECT_TRUE(Form().FDocumentFile.isEmpty());
}

// No layout before the first check, so it fails and shows the one box. The second check passes and
// adds none, which shows that each call looks at the folder again instead of reusing the first
// result.
TEST_F(ConverterCheckTest, FilesPutInPlaceLaterPassTheNextCheck) {
    CreateForm();
    EXPECT_FALSE(Form().CheckConverter());
    LayOutProgramFolder(ProgramFolder);
    EXPECT_TRUE(Form().CheckConverter());
    ExpectOneReinstallBox();
}

// Tests the fingerprint comparison alone, on an executable laid out in WorkDir instead of the
// program folder.
class ConverterFingerprintTest : public WindowFixture {
protected:
    // Lays out a whole folder at WorkDir and returns only the executable's path, sized as asked.
    std::filesystem::path Executable(std::size_t size) {
        LayOutProgramFolder(WorkDir, {.ExecutableSize = size});
        return WorkDir / "MDI2TIF.EXE";
    }
};

// Flipping the lowest bit of one expected byte at a time shows that each of the four bytes is
// compared.
TEST_F(ConverterFingerprintTest, ComparesTheFourBytesOfTheSecondBlock) {
    const auto file = Executable(8192);
    EXPECT_TRUE(ConverterFingerprintMatches(file, ConverterFingerprint));
    for (std::size_t i = 0; i < 4; ++i) {
        auto other = ConverterFingerprint;
        other[i] ^= 0x01;
        EXPECT_FALSE(ConverterFingerprintMatches(file, other)) << i;
    }
}

// The file is 8292 bytes, so offset 8291 is its last byte. The inner block closes the stream,
// flushing the 0xA5 bytes before the check reads the file, and none of these offsets may be part
// of the compared bytes.
TEST_F(ConverterFingerprintTest, BytesAroundTheFingerprintDoNotMatter) {
    const auto file = Executable(8192 + 100);
    {
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        for (const std::streamoff offset : {4098, 6143, 6145, 8190, 8192, 8291}) {
            bytes.seekp(offset);
            bytes.put('\xA5');
        }
    }
    EXPECT_TRUE(ConverterFingerprintMatches(file, ConverterFingerprint));
}

// A file one byte too short, an empty file, a missing path and a folder all give false instead of
// an error.
TEST_F(ConverterFingerprintTest, WhatCannotBeReadDoesNotMatch) {
    EXPECT_FALSE(ConverterFingerprintMatches(Executable(8191), ConverterFingerprint));
    std::ofstream(WorkDir / "empty").close();
    EXPECT_FALSE(ConverterFingerprintMatches(WorkDir / "empty", ConverterFingerprint));
    EXPECT_FALSE(ConverterFingerprintMatches(WorkDir / "missing", ConverterFingerprint));
    EXPECT_FALSE(ConverterFingerprintMatches(WorkDir, ConverterFingerprint));
    // A pipe in the executable's place must not hang the check.
    ASSERT_EQ(::mkfifo((WorkDir / "pipe").c_str(), 0600), 0);
    // Opening a FIFO for reading waits for a writer unless it is opened without blocking, so
    // returning here at all is part of the check.
    EXPECT_FALSE(ConverterFingerprintMatches(WorkDir / "pipe", ConverterFingerprint));
}

// Three files are renamed to other cases, and the check still has to find them and pass silently.
TEST_F(ConverterCheckTest, FindsTheFilesWhateverTheCaseOfTheirNames) {
    LayOutProgramFolder(ProgramFolder);
    std::filesystem::rename(ProgramFolder / "MDI2TIF.EXE", ProgramFolder / "mdi2tif.exe");
    std::filesystem::rename(ProgramFolder / "RICHED20.DLL", ProgramFolder / "riched20.dll");
    std::filesystem::rename(ProgramFolder / "MDTFINK.DLL", ProgramFolder / "MdtfInk.dll");
    CreateForm();
    EXPECT_TRUE(Form().CheckConverter());
    EXPECT_TRUE(User().Boxes.empty());
}

// Each case lists the exact lines the failed check writes, each prefixed as built below.
TEST_F(ConverterCheckTest, SaysOnStandardErrorWhichFileFailsAndWhy) {
    const std::string folder = ProgramFolder.string() + "/";
    const struct {
        const char* Name;
        ProgramFolderOptions Options;
        std::vector<std::string> Facts;
    } cases[] = {
        {"missing library", {.LeaveOut = {"MSPTLS.DLL"}}, {"MSPTLS.DLL is missing from " + folder}},
        {"other build",
         {.AlteredFingerprintByte = 1},
         {folder + "MDI2TIF.EXE is another build: fingerprint expected 4D 44 49 32, found 4D BB 49 32"}},
        {"too short",
         {.ExecutableSize = 8191},
         {folder + "MDI2TIF.EXE is shorter than 8192 bytes, so it is not the converter"}},
        {"no converter", {.LeaveOut = {"MDI2TIF.EXE"}}, {"MDI2TIF.EXE is missing from " + folder}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The folder is emptied first, so files from the previous case cannot hide what this case
        // leaves out.
        std::filesystem::remove_all(ProgramFolder);
        LayOutProgramFolder(ProgramFolder, c.Options);
        CreateForm();
        StandardErrorCapture standardError;
        EXPECT_FALSE(Form().CheckConverter());
        std::vector<std::string> expected;
        for (const std::string& fact : c.Facts) expected.push_back("folvane: converter check: " + fact);
        EXPECT_EQ(standardError.Lines(), expected);
    }
}

// A folder under one required name and a renamed file under another: both are reported, each under
// the name actually found and the name it stands for.
TEST_F(ConverterCheckTest, NamesAFolderAndAFileInOtherCaseWhenTheCheckFails) {
    const std::string folder = ProgramFolder.string() + "/";
    LayOutProgramFolder(ProgramFolder, {.LeaveOut = {"MSPTLS.DLL"}});
    std::filesystem::rename(ProgramFolder / "RICHED20.DLL", ProgramFolder / "riched20.dll");
    std::filesystem::create_directory(ProgramFolder / "msptls.dll");
    CreateForm();
    StandardErrorCapture standardError;
    EXPECT_FALSE(Form().CheckConverter());
    EXPECT_EQ(standardError.Lines(),
              (std::vector<std::string>{
                  "folvane: converter check: msptls.dll in " + folder +
                      " stands for MSPTLS.DLL but is a folder, not a file",
                  "folvane: converter check: riched20.dll in " + folder + " stands for RICHED20.DLL"}));
}

// The same renamed file reported above is not mentioned when the check passes, so these notes
// appear only on failure.
TEST_F(ConverterCheckTest, APassingCheckSaysNothing) {
    LayOutProgramFolder(ProgramFolder);
    std::filesystem::rename(ProgramFolder / "RICHED20.DLL", ProgramFolder / "riched20.dll");
    CreateForm();
    StandardErrorCapture standardError;
    EXPECT_TRUE(Form().CheckConverter());
    EXPECT_TRUE(standardError.Lines().empty());
}
