/*
 * Runs the converter through the view form and checks each outcome: success with the overlay left
 * up, failures that hide the overlay before one error box, a command line over the length limit,
 * arguments passed one by one, a Windows executable started through wine from PATH, output that
 * must be drained, children killed when the run ends, descriptors closed on every path,
 * diagnostics on standard error, and the code page a log is read in. ReadConverterMessage is
 * tested on its own in the second fixture. Prepare must run before each RunConverter, and the
 * scope classes restore process-wide state in their destructors.
 */
#include <linux/capability.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <QFrame>
#include <QStringDecoder>
#include <QLabel>

#include "platform/Application.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/TerminationSignals.h"
#include "support/ProcessState.h"
#include "support/ProgramFolder.h"
#include "support/StandardErrorCapture.h"
#include "support/WindowFixture.h"
#include "workflow/ConverterCommandLine.h"
#include "workflow/ConverterLog.h"

namespace {

// The box text when the converter cannot be started at all, as the start-failure tests expect.
const QString FailedToOpen = "Failed to open this MDI file.";
// The box text when the converter ran and failed but its log holds no error text.
const QString CanNotOpen = "Can not open this file.";

// A file that cannot be opened gives an empty string, so comparing a missing TIFF with a document
// fails instead of throwing.
std::string ReadWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates any earlier content, so a file reused across cases holds only the new bytes.
void WriteWhole(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Splits on line feeds only. A last line without a line feed is still kept.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The directory iterator holds its own descriptor while counting, but it does so on every call, so
// before and after counts still compare.
std::size_t OpenDescriptors() {
    return std::size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                     std::filesystem::directory_iterator()));
}

// Makes permission bits stop reads for the calling thread, root included, for
// the life of the object: the thread gives up its power to read any file.
class ThreadWithoutReadOverride {
public:
    // A header pid of 0 means the calling thread. If reading the sets fails, active_ stays false
    // and the test skips.
    ThreadWithoutReadOverride() {
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        // Both capability numbers are below 32, so they sit in the first data word. Only the
        // effective set is cut, which leaves the permitted set able to restore them.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    // The saved sets are put back only if the reduction succeeded, so a failed capset restores
    // nothing.
    ~ThreadWithoutReadOverride() {
        if (active_) ::syscall(SYS_capset, &header_, saved_);
    }
    bool Active() const { return active_; }

private:
    // Version 3 of the interface uses two data words, which is why saved_ holds two structs.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool active_ = false;
};

// Sets PATH for one test.
class PathScope {
public:
    // An unset PATH is saved as an empty string, and the destructor sets PATH to that.
    explicit PathScope(const std::filesystem::path& folder) : saved_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        ::setenv("PATH", folder.c_str(), 1);
    }
    ~PathScope() { ::setenv("PATH", saved_.c_str(), 1); }

private:
    std::string saved_;
};

// Makes the current folder another one for one test.
class CurrentFolderScope {
public:
    // Changes the whole process's current folder, so relative paths in the run resolve from folder
    // until the destructor goes back.
    explicit CurrentFolderScope(const std::filesystem::path& folder) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolderScope() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

}  // namespace

class ConverterRunTest : public WindowFixture {
protected:
    // A window whose next run converts document, with the workspace folder made.
    TViewForm& Prepare(const std::filesystem::path& document, const ProgramFolderOptions& options = {}) {
        // Each call lays out the folder and creates the form again, so one test can prepare
        // several runs in a loop.
        LayOutProgramFolder(ProgramFolder, options);
        CreateForm();
        // The converter writes the TIFF and the log into this folder, so it must exist before the
        // run.
        std::filesystem::create_directory(platform::ToPath(Form().FWorkFolder));
        Form().FDocumentFile = platform::FromPath(document);
        return Form();
    }
    // A document the stand-in converter copies to the TIFF file with exit code 0.
    std::filesystem::path TiffDocument() {
        const auto document = WorkDir / "scan.mdi";
        // The explicit length of 12 is needed because the literal holds NUL bytes. Without it the
        // string would stop after its first 3 bytes.
        WriteWhole(document, std::string("II*\0\x08\0\0\0page", 12));
        return document;
    }
    // Writes a recipe into the document. In the tests below its fields set what the run writes to
    // its log and output and how it ends.
    std::filesystem::path Recipe(const ConverterRecipe& recipe) {
        const auto document = WorkDir / "recipe.mdi";
        WriteConverterRecipe(document, recipe);
        return document;
    }

    // Visibility relative to the form, so the answer does not depend on whether the form itself is
    // on screen.
    bool OverlayShown() { return Form().MsgTabControl->isVisibleTo(&Form()); }
    std::filesystem::path WorkTiff() { return platform::ToPath(Form().FWorkTiff); }

    void ExpectOnlyErrorBox(const QString& text) {
        ASSERT_EQ(User().Boxes.size(), 1u);
        const RecordedBox& box = User().Boxes.front();
        EXPECT_EQ(box.Type, platform::TMsgDlgType::mtError);
        EXPECT_EQ(box.Text, text);
        EXPECT_EQ(box.Buttons, platform::TMsgDlgButtons(platform::mbOK));
    }
    // Notes whether the overlay is shown when the next box appears.
    void WatchOverlayAtTheBox() {
        // Reset to true so that a box that never appears leaves true behind and the later
        // EXPECT_FALSE catches it.
        overlayShownAtBox_ = true;
        User().OnShow = [this] { overlayShownAtBox_ = OverlayShown(); };
    }
    bool overlayShownAtBox_ = true;
};

// On success the overlay stays up with the completion text, and the TIFF holds the document's
// bytes unchanged.
TEST_F(ConverterRunTest, ExitCodeZeroSucceedsAndLeavesTheOverlay) {
    const auto document = TiffDocument();
    Prepare(document);
    EXPECT_TRUE(Form().RunConverter());
    EXPECT_TRUE(OverlayShown());
    EXPECT_EQ(Form().MsgPanel->text(), "Opening file is complete.");
    EXPECT_TRUE(User().Boxes.empty());
    EXPECT_EQ(ReadWhole(WorkTiff()), ReadWhole(document));
}

TEST_F(ConverterRunTest, ExitCodeZeroNeverReadsTheLog) {
    // Error lines in the log are passed over, and a log that could not be read is never touched.
    Prepare(Recipe({.Log = "C:\\w\\temp.tiff\tNot shown.\r\n", .ExitCode = 0}));
    EXPECT_TRUE(Form().RunConverter());
    EXPECT_TRUE(User().Boxes.empty());

    Prepare(Recipe({.ExitCode = 0}));
    // Reading this file fails (see the I/O error test below), so passing here shows that exit code
    // 0 never opens the log.
    Form().FWorkLog = "/proc/self/mem";
    EXPECT_TRUE(Form().RunConverter());
    EXPECT_TRUE(User().Boxes.empty());
}

// Leading blanks of an error text are kept. 255 is the highest exit code. A killed converter's log
// text is still shown, and a log without usable text falls back to CanNotOpen.
TEST_F(ConverterRunTest, FailuresShowTheLogsErrorTextOrTheDefault) {
    const struct {
        const char* Name;
        ConverterRecipe Recipe;
        QString Box;
    } cases[] = {
        {"error line", {.Log = "C:\\Work\\temp.tiff\t  Page 2 is damaged.\r\n", .ExitCode = 3}, "  Page 2 is damaged."},
        {"highest exit code", {.Log = "/w/temp.tiff\tNo pages.\n", .ExitCode = 255}, "No pages."},
        {"no log", {.ExitCode = 1}, CanNotOpen},
        {"empty log", {.Log = "", .ExitCode = 1}, CanNotOpen},
        {"no error line", {.Log = "Converting page 1\r\nDone\r\n", .ExitCode = 1}, CanNotOpen},
        {"only empty error text", {.Log = "/w/temp.tiff\t\r\n", .ExitCode = 1}, CanNotOpen},
        {"killed after its log", {.Log = "/w/temp.tiff\tOut of memory.\n", .Signal = 9}, "Out of memory."},
        {"crashed", {.Signal = 11}, CanNotOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Prepare(Recipe(c.Recipe));
        WatchOverlayAtTheBox();
        EXPECT_FALSE(Form().RunConverter());
        ExpectOnlyErrorBox(c.Box);
        EXPECT_FALSE(overlayShownAtBox_);  // hidden before the box
        EXPECT_FALSE(OverlayShown());
        // Boxes are cleared so that the next case's ExpectOnlyErrorBox counts only its own box.
        User().Boxes.clear();
    }
}

TEST_F(ConverterRunTest, AConverterThatCannotBeStartedFails) {
    const auto document = TiffDocument();
    // An empty folder used as PATH, so no wine can be found.
    const auto noWine = WorkDir / "empty-path";
    std::filesystem::create_directory(noWine);
    const struct {
        const char* Name;
        ProgramFolderOptions Options;
        bool NotExecutable = false;
    } cases[] = {
        {"no converter", {.LeaveOut = {"MDI2TIF.EXE"}}},
        {"not executable", {}, true},
        {"Windows executable without wine", {.WindowsExecutable = true}},
    };
    PathScope path(noWine);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Prepare(document, c.Options);
        // Mode 0644 removes every execute bit, so starting the file fails with permission denied.
        if (c.NotExecutable) std::filesystem::permissions(ProgramFolder / "MDI2TIF.EXE", std::filesystem::perms(0644));
        WatchOverlayAtTheBox();
        EXPECT_FALSE(Form().RunConverter());
        ExpectOnlyErrorBox(FailedToOpen);
        EXPECT_FALSE(overlayShownAtBox_);  // hidden before the box
        EXPECT_FALSE(OverlayShown());
        // A converter that never started must leave no TIFF behind.
        EXPECT_FALSE(std::filesystem::exists(WorkTiff()));
        User().Boxes.clear();
    }
}

TEST_F(ConverterRunTest, ACommandLineOf512CharactersIsStartedAndOneLongerIsNot) {
    const auto document = TiffDocument();
    Prepare(document);
    // The command line with an empty document path is its fixed part. Every document character
    // adds exactly one to it.
    const int fixedPart = ConverterCommandLine(Form().FProgramFolder, "", Form().FWorkTiff, Form().FWorkLog).size();
    for (const int length : {MaxCommandLineLength, MaxCommandLineLength + 1}) {
        SCOPED_TRACE(length);
        // The same document, its path padded with "/." steps to the length wanted.
        std::string path = WorkDir.string();
        // Padding is the length still missing after the fixed part and the plain path
        // WorkDir/scan.mdi.
        const int padding = length - fixedPart - int(path.size() + 1 + document.filename().string().size());
        ASSERT_GE(padding, 0);
        // Each "/." adds two characters and an odd remainder takes one extra slash. For example,
        // padding 7 gives "/" plus three "/.", and all of these still name the same file.
        if (padding % 2) path += "/";
        for (int i = 0; i < padding / 2; ++i) path += "/.";
        path += "/" + document.filename().string();
        Form().FDocumentFile = QString::fromStdString(path);
        ASSERT_EQ(ConverterCommandLine(Form().FProgramFolder, Form().FDocumentFile, Form().FWorkTiff, Form().FWorkLog)
                      .size(),
                  length);
        // The TIFF from the previous round is removed, so the existence check below reflects this
        // run only.
        platform::DeleteFile(WorkTiff());
        User().Boxes.clear();

        // 512 characters still start the converter and 513 do not, with the start-failure box
        // instead.
        const bool fits = length <= MaxCommandLineLength;
        EXPECT_EQ(Form().RunConverter(), fits);
        EXPECT_EQ(std::filesystem::exists(WorkTiff()), fits);
        EXPECT_EQ(OverlayShown(), fits);
        if (fits) EXPECT_TRUE(User().Boxes.empty());
        else ExpectOnlyErrorBox(FailedToOpen);
    }
}

TEST_F(ConverterRunTest, TheConverterGetsItsArgumentsOneByOne) {
    const auto arguments = WorkDir / "arguments.txt";
    // Quotes and blanks in the name can neither add an argument nor change one.
    const auto document = WorkDir / "a \" -dest \"b.mdi";
    WriteConverterRecipe(document, {.ArgumentsTo = arguments});
    Prepare(document);
    EXPECT_TRUE(Form().RunConverter());
    // The recorded list starts at "-source", so the executable's own name is not part of it.
    EXPECT_EQ(Lines(ReadWhole(arguments)),
              (std::vector<std::string>{"-source", document.string(), "-dest", Form().FWorkTiff.toStdString(), "-log",
                                        Form().FWorkLog.toStdString()}));
}

TEST_F(ConverterRunTest, ARelativeDocumentPathIsPassedUnchanged) {
    const auto arguments = WorkDir / "arguments.txt";
    WriteConverterRecipe(WorkDir / "relative.mdi", {.ArgumentsTo = arguments});
    // Prepare runs before the current folder changes, and only the run itself happens inside
    // WorkDir.
    Prepare("relative.mdi");
    CurrentFolderScope folder(WorkDir);
    // The converter finds the recipe only by resolving the path from the same folder.
    EXPECT_TRUE(Form().RunConverter());
    ASSERT_GE(Lines(ReadWhole(arguments)).size(), 2u);
    // Index 1 is the argument after "-source".
    EXPECT_EQ(Lines(ReadWhole(arguments))[1], "relative.mdi");
}

TEST_F(ConverterRunTest, AWindowsExecutableRunsThroughWineFromThePath) {
    const auto wineFolder = WorkDir / "bin";
    const auto record = WorkDir / "wine-arguments.txt";
    std::filesystem::create_directory(wineFolder);
    // The script records every argument, then shift drops the first (the .EXE path) and execs the
    // converter with the rest.
    WriteWhole(wineFolder / "wine", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record.string() + "\"\nshift\nexec \"" +
                                        FakeConverterPath().string() + "\" \"$@\"\n");
    std::filesystem::permissions(wineFolder / "wine", std::filesystem::perms(0755));
    PathScope path(wineFolder);

    const auto document = TiffDocument();
    Prepare(document, {.WindowsExecutable = true});
    EXPECT_TRUE(Form().RunConverter());
    // Wine receives the executable's full path first, followed by the same switches as a direct
    // start.
    EXPECT_EQ(Lines(ReadWhole(record)),
              (std::vector<std::string>{(ProgramFolder / "MDI2TIF.EXE").string(), "-source", document.string(), "-dest",
                                        Form().FWorkTiff.toStdString(), "-log", Form().FWorkLog.toStdString()}));
    EXPECT_EQ(ReadWhole(WorkTiff()), ReadWhole(document));
}

TEST_F(ConverterRunTest, MegabytesOfOutputDoNotBlockTheConverter) {
    // 8 MiB on each of stdout and stderr. If the pipes were not read while the converter runs,
    // they would fill and the converter would block.
    Prepare(Recipe({.StdoutBytes = 8 << 20, .StderrBytes = 8 << 20, .ExitCode = 0}));
    EXPECT_TRUE(Form().RunConverter());
    // A nonzero exit after heavy output must also return instead of hanging.
    Prepare(Recipe({.StdoutBytes = 3 << 20, .StderrBytes = 5 << 20, .ExitCode = 7}));
    EXPECT_FALSE(Form().RunConverter());
}

// What the converter started and left running ends with the run, so that
// nothing writes into the workspace any more and the close removes it.
TEST_F(ConverterRunTest, WhatTheConverterLeftRunningEndsWithTheRun) {
    for (const int exitCode : {0, 3}) {
        SCOPED_TRACE(exitCode);
        const auto spawned = WorkDir / ("spawned-" + std::to_string(exitCode));
        LayOutProgramFolder(ProgramFolder);
        CreateForm();
        // OpenDocument runs the whole path, and the recipe writes the pid of the child it started
        // into spawned.
        Form().OpenDocument(platform::FromPath(
            Recipe({.SpawnPidTo = spawned, .DestFrom = TiffDocument(), .ExitCode = exitCode})));
        pid_t child = 0;
        std::ifstream(spawned) >> child;
        ASSERT_GT(child, 0);
        const bool runs = ProcessRuns(child);
        // A child still alive is killed here so the test leaves nothing running, and the
        // expectation below then fails.
        if (runs) ::kill(child, SIGKILL);
        EXPECT_FALSE(runs);

        const auto workspace = platform::ToPath(Form().FWorkFolder);
        // Destroying the form closes it, and the close must remove the workspace.
        DestroyForm();
        EXPECT_FALSE(std::filesystem::exists(workspace));
        User().Boxes.clear();
    }
}

TEST_F(ConverterRunTest, ALogThatCannotBeReadReachesTheDefaultHandler) {
    Prepare(Recipe({.ExitCode = 4}));
    // Reading this file at offset 0 fails with an I/O error, even for root.
    Form().FWorkLog = "/proc/self/mem";
    const std::size_t descriptors = OpenDescriptors();
    EXPECT_THROW(Form().RunConverter(), platform::EInOutError);
    EXPECT_TRUE(User().Boxes.empty());
    EXPECT_FALSE(OverlayShown());
    // Even when the read throws, every descriptor the run opened is closed again.
    EXPECT_EQ(OpenDescriptors(), descriptors);  // the log and both pipe ends are closed

    // Dispatch hands the escaping exception to the application's default handler, which shows one
    // box with the application title.
    platform::Application::Dispatch([&] { Form().RunConverter(); });
    ASSERT_EQ(User().Boxes.size(), 1u);
    EXPECT_EQ(User().Boxes[0].Caption, platform::Application::Title());
    EXPECT_TRUE(User().Boxes[0].Text.startsWith("I/O error ")) << User().Boxes[0].Text.toStdString();
}

TEST_F(ConverterRunTest, EveryRunClosesWhatItOpened) {
    const std::filesystem::path documents[] = {TiffDocument(), Recipe({.Log = "/w/temp.tiff\tBad.\n", .ExitCode = 2})};
    for (const auto& document : documents) {
        Prepare(document);
        const std::size_t descriptors = OpenDescriptors();
        // The result is ignored. Only the descriptor count matters, on both a success and a
        // failure.
        Form().RunConverter();
        EXPECT_EQ(OpenDescriptors(), descriptors) << document;
    }
}

TEST_F(ConverterRunTest, TheConverterIsStartedByTheNameItHas) {
    const auto document = TiffDocument();
    Prepare(document);
    // The lowercase file must be started under the name it actually has.
    std::filesystem::rename(ProgramFolder / "MDI2TIF.EXE", ProgramFolder / "mdi2tif.exe");
    EXPECT_TRUE(Form().RunConverter());
    EXPECT_TRUE(User().Boxes.empty());
    EXPECT_EQ(ReadWhole(WorkTiff()), ReadWhole(document));
}

TEST_F(ConverterRunTest, ADocumentNamedLikeASwitchGetsDotSlash) {
    const auto arguments = WorkDir / "arguments.txt";
    WriteConverterRecipe(WorkDir / "-dest", {.ArgumentsTo = arguments});
    // The document named "-dest" lies in WorkDir, and the run happens there.
    Prepare("-dest");
    CurrentFolderScope folder(WorkDir);
    EXPECT_TRUE(Form().RunConverter());
    ASSERT_GE(Lines(ReadWhole(arguments)).size(), 2u);
    // The path gets "./" in front, so the converter cannot read it as a switch.
    EXPECT_EQ(Lines(ReadWhole(arguments))[1], "./-dest");
}

TEST_F(ConverterRunTest, SaysOnStandardErrorWhyTheConverterCannotBeStarted) {
    const auto document = TiffDocument();
    const auto noWine = WorkDir / "empty-path";
    std::filesystem::create_directory(noWine);
    const std::string converter = (ProgramFolder / "MDI2TIF.EXE").string();
    const struct {
        const char* Name;
        ProgramFolderOptions Options;
        std::string Why;
        bool NotExecutable = false;
        bool TooLong = false;
    } cases[] = {
        {"no converter", {.LeaveOut = {"MDI2TIF.EXE"}}, converter + ": No such file or directory"},
        {"not executable", {}, converter + ": Permission denied", true},
        {"Windows executable without wine",
         {.WindowsExecutable = true},
         converter + " is a Windows program, and there is no wine on the PATH to run it"},
        {"command line too long", {}, "its command line would be 513 characters long, more than 512", false, true},
    };
    PathScope path(noWine);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Prepare(document, c.Options);
        if (c.NotExecutable) std::filesystem::permissions(ProgramFolder / "MDI2TIF.EXE", std::filesystem::perms(0644));
        if (c.TooLong) {
            const int fixedPart =
                ConverterCommandLine(Form().FProgramFolder, "", Form().FWorkTiff, Form().FWorkLog).size();
            // A path of x's that brings the line to exactly 513 characters, one over the limit.
            Form().FDocumentFile = QString(MaxCommandLineLength + 1 - fixedPart, QLatin1Char('x'));
        }
        StandardErrorCapture standardError;
        EXPECT_FALSE(Form().RunConverter());
        EXPECT_EQ(standardError.Lines(),
                  std::vector<std::string>{"folvane: the converter cannot be started: " + c.Why});
        User().Boxes.clear();
    }
}

TEST_F(ConverterRunTest, UnexplainedFailureShowsTheLastOutput) {
    const std::string wineSays = "wine: '/home/someone/.wine' is not owned by you";
    // The 10,000 output bytes come before Say in what the converter writes, so the last 4096 bytes
    // hold a run of them, a newline, wine's text and its newline.
    Prepare(Recipe({.StderrBytes = 10000, .Say = "\n" + wineSays + "\n", .ExitCode = 53}));
    StandardErrorCapture standardError;
    EXPECT_FALSE(Form().RunConverter());
    ExpectOnlyErrorBox(CanNotOpen);
    const auto lines = standardError.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "folvane: the converter ended with exit code 53, and its log holds no error text");
    EXPECT_EQ(lines[1], "folvane: the last 4096 bytes of its output follow");
    // Only the last few kilobytes: the rest of the 10,000 bytes before them is left out.
    EXPECT_EQ(lines[2], "folvane: converter output: " + std::string(4096 - wineSays.size() - 2, 'e'));
    EXPECT_EQ(lines[3], "folvane: converter output: " + wineSays);
}

TEST_F(ConverterRunTest, ControlsInTheOutputAreEscaped) {
    // ESC, BEL and byte 0x9B are written as \x escapes, and printable bytes pass through
    // unchanged.
    Prepare(Recipe({.Say = "\x1b]0;owned\x07\x9b" "2J\n", .ExitCode = 5}));
    StandardErrorCapture standardError;
    EXPECT_FALSE(Form().RunConverter());
    const auto lines = standardError.Lines();
    // Two heading lines plus one output line. A raw control byte would also add a line or change
    // the text.
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[2], "folvane: converter output: \\x1b]0;owned\\x07\\x9b2J");
}

TEST_F(ConverterRunTest, ACrashWithoutOutputIsNamedOnStandardError) {
    Prepare(Recipe({.Signal = 11}));
    StandardErrorCapture standardError;
    EXPECT_FALSE(Form().RunConverter());
    // A crash with no log text and no output gives both lines.
    EXPECT_EQ(standardError.Lines(),
              (std::vector<std::string>{"folvane: the converter was ended by signal 11, and its log holds no error text",
                                        "folvane: the converter wrote nothing to its output"}));
}

TEST_F(ConverterRunTest, SuccessWithoutTheTiffShowsTheLastOutputOnStandardError) {
    // What Wine says, and then ends with 0, when it cannot load a 32-bit converter.
    const std::string wineSays = "It looks like wine32 is missing, you should install it.";
    Prepare(Recipe({.Say = wineSays + "\n", .ExitCode = 0}));
    StandardErrorCapture standardError;
    EXPECT_TRUE(Form().RunConverter());
    // The byte count is the text plus its newline, which is below 4096, so the whole output is
    // shown. Exit code 0 still returns true.
    EXPECT_EQ(standardError.Lines(),
              (std::vector<std::string>{
                  "folvane: the converter ended with exit code 0 but wrote no " + Form().FWorkTiff.toStdString(),
                  "folvane: the last " + std::to_string(wineSays.size() + 1) + " bytes of its output follow",
                  "folvane: converter output: " + wineSays}));

    // A run that does produce the TIFF prints nothing.
    Prepare(TiffDocument());
    StandardErrorCapture quiet;
    EXPECT_TRUE(Form().RunConverter());
    EXPECT_TRUE(quiet.Lines().empty());
}

TEST_F(ConverterRunTest, AFailureWithAnErrorTextSaysNothingOnStandardError) {
    // With an error text in the log, the 100 bytes of output are not shown.
    Prepare(Recipe({.Log = "/w/temp.tiff\tBad page.\n", .StderrBytes = 100, .ExitCode = 2}));
    StandardErrorCapture standardError;
    EXPECT_FALSE(Form().RunConverter());
    ExpectOnlyErrorBox("Bad page.");
    EXPECT_TRUE(standardError.Lines().empty());
}

TEST_F(ConverterRunTest, TheLogOfAConverterRunThroughWineIsReadInWinesCodePage) {
    const auto wineFolder = WorkDir / "bin";
    std::filesystem::create_directory(wineFolder);
    // This wine only drops its first argument and execs the converter with the rest.
    WriteWhole(wineFolder / "wine", "#!/bin/sh\nshift\nexec \"" + FakeConverterPath().string() + "\" \"$@\"\n");
    std::filesystem::permissions(wineFolder / "wine", std::filesystem::perms(0755));
    PathScope path(wineFolder);

    // What Wine writes under a Western locale: "ä" is one byte, E4, which is no UTF-8.
    const std::string text = "Die Datei ist besch\xE4" "digt.";
    const auto document = Recipe({.Log = "C:\\w\\temp.tiff\t" + text + "\r\n", .ExitCode = 1});
    // The code page that Wine's locale gives, worked out the same way the program does.
    const QByteArray codePage = WineAnsiCodePage(WineLocaleName());
    for (const bool throughWine : {true, false}) {
        SCOPED_TRACE(throughWine ? "through Wine" : "a program of this system");
        Prepare(document, {.WindowsExecutable = throughWine});
        EXPECT_FALSE(Form().RunConverter());
        ASSERT_EQ(User().Boxes.size(), 1u);
        // Through wine the log is decoded in that code page. A program of this system is read as
        // local 8-bit text.
        const QString expected = throughWine
                                     ? QStringDecoder(codePage.constData()).decode(QByteArray::fromStdString(text))
                                     : QString::fromLocal8Bit(text);
        EXPECT_EQ(User().Boxes[0].Text, expected);
        // Under a Western code page the E4 byte must come out as a single character.
        if (throughWine && codePage == "windows-1252")
            EXPECT_EQ(User().Boxes[0].Text, QString::fromUtf8("Die Datei ist beschädigt."));
        User().Boxes.clear();
    }
}

// ReadConverterMessage on its own, reading whatever is at FWorkLog.
class ConverterMessageTest : public WindowFixture {
protected:
    std::filesystem::path WriteLog(const std::string& bytes) {
        const auto log = platform::ToPath(Form().FWorkLog);
        WriteWhole(log, bytes);
        return log;
    }
    QString MessageOf(const std::string& log) {
        WriteLog(log);
        return Form().ReadConverterMessage();
    }
    // The form and its workspace exist before each test, so WriteLog can create the log inside it.
    void SetUp() override {
        CreateForm();
        std::filesystem::create_directory(platform::ToPath(Form().FWorkFolder));
    }
};

// The mark is "temp.tiff" in lower case followed by a tab, and only the first mark on a line
// counts. Tabs and blanks after it are kept. A lone CR is dropped, which joins the text around it,
// so "Converting\ra/..." still holds the mark. A last line without a line feed counts, and a long
// text is cut to KeptErrorTextLength.
TEST_F(ConverterMessageTest, TakesTheFirstNonEmptyErrorText) {
    const std::string longText(100000, 'x');
    const struct {
        const char* Log;
        std::string Bytes;
        QString Message;
    } cases[] = {
        {"leading blanks stay", "Converting\r\nD:\\Docs\\temp.tiff\t  Page 3 is damaged.\r\n", "  Page 3 is damaged."},
        {"empty text passed over", "a/temp.tiff\t\r\nb/temp.tiff\tSecond line.\r\n", "Second line."},
        {"first of two", "a/temp.tiff\tFirst.\nb/temp.tiff\tSecond.\n", "First."},
        {"capitals", "a/TEMP.TIFF\tNo.\n", ""},
        {"single f", "a/temp.tif\tNo.\n", ""},
        {"blank for the tab", "a/temp.tiff No.\n", ""},
        {"only the first mark", "a/temp.tiff\tsee b/temp.tiff\tagain\n", "see b/temp.tiff\tagain"},
        {"tabs and blanks kept", "temp.tiff\t\tText\twith tabs \n", "\tText\twith tabs "},
        {"lone CR dropped", "a/temp.tiff\tab\rcd\r\n", "abcd"},
        {"lone CR joins", "Converting\ra/temp.tiff\tAfter a lone CR\n", "After a lone CR"},
        {"no final line feed", "info\na/temp.tiff\tLast line", "Last line"},
        {"empty log", "", ""},
        {"no error line", "Converting page 1\nDone\n", ""},
        {"8-bit text of the locale", "a/temp.tiff\tUng\xC3\xBCltige Seite\n",
         QString::fromUtf8("Ung\xC3\xBCltige Seite")},
        {"a long text as far as a box shows it", "a/temp.tiff\t" + longText + "\n",
         QString::fromStdString(longText).left(KeptErrorTextLength)},
    };
    for (const auto& c : cases) EXPECT_EQ(MessageOf(c.Bytes), c.Message) << c.Log;
}

// A termination signal that comes while a long log is read ends the program
// from there, with the clean-up of its close, and not after the whole log.
TEST_F(ConverterMessageTest, ATerminationSignalEndsTheReadAndTheProgram) {
    const auto workspace = platform::ToPath(Form().FWorkFolder);
    std::filesystem::permissions(workspace, std::filesystem::perms::owner_all);
    // Many reads' worth of a line without an error mark.
    std::filesystem::resize_file(WriteLog(""), 16 << 20);
    // This block runs in a child process. The signal is raised after the handlers are set and
    // before the read starts, so the read must end the program with code 143 (128 + 15). Reaching
    // _exit(0) would give the wrong code.
    EXPECT_EXIT(
        {
            platform::CatchTerminationSignals();
            ::raise(SIGTERM);
            Form().ReadConverterMessage();
            ::_exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
    // The child's close removed the workspace on disk, and this process checks it.
    EXPECT_FALSE(std::filesystem::exists(workspace));
}

TEST_F(ConverterMessageTest, NoFileGivesNoText) {
    EXPECT_EQ(Form().ReadConverterMessage(), "");
    // A folder in the log's place is no file either.
    std::filesystem::create_directory(platform::ToPath(Form().FWorkLog));
    EXPECT_EQ(Form().ReadConverterMessage(), "");
}

TEST_F(ConverterMessageTest, ALogThatCannotBeOpenedRaisesTheIoError) {
    const auto log = platform::ToPath(Form().FWorkLog);
    WriteWhole(log, "a/temp.tiff\tText.\n");
    // With no permission bits, only the dropped capabilities stop root from reading the file
    // anyway.
    std::filesystem::permissions(log, std::filesystem::perms::none);
    ThreadWithoutReadOverride noOverride;
    if (!noOverride.Active()) GTEST_SKIP() << "this thread cannot give up reading every file";
    const std::size_t descriptors = OpenDescriptors();
    EXPECT_THROW(Form().ReadConverterMessage(), platform::EInOutError);
    // The descriptor count is checked even though the open itself failed.
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(ConverterMessageTest, AFailedReadRaisesTheIoError) {
    // This file opens, but reading it at offset 0 fails, so the error comes from the read and not
    // from the open.
    Form().FWorkLog = "/proc/self/mem";
    const std::size_t descriptors = OpenDescriptors();
    EXPECT_THROW(Form().ReadConverterMessage(), platform::EInOutError);
    EXPECT_EQ(OpenDescriptors(), descriptors);
}
