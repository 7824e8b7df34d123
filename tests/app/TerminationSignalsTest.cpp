// Told to end by a signal, the program ends its converter and removes its
// workspace first; this is also the way out of a converter that never ends. The
// program itself runs here, as a separate process.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/ProcessState.h"
#include "support/ProgramFolder.h"
#include "support/Scratch.h"
#include "support/TiffFixtures.h"

// Read so that the test's own environment can be passed on to the program.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Generous: only a program that never ends runs into it.
constexpr auto Patience = std::chrono::seconds(60);

// Polls ready every 20 ms until it returns true, or returns false once Patience has passed; ready
// is always called at least once.
template <typename Ready>
bool WaitFor(Ready ready) {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Only ESRCH counts as gone: a process that exists but cannot be signalled fails with another
// error and counts as present.
bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Recognises a workspace as an entry starting with "~~" that is a real directory; symlink_status
// keeps a link to a directory from counting.
std::vector<fs::path> Workspaces(const fs::path& tempDir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(tempDir))
        if (entry.path().filename().string().starts_with("~~") && fs::is_directory(fs::symlink_status(entry.path())))
            found.push_back(entry.path());
    return found;
}

// The program under test, with the converter files beside it, run on one
// document; killed outright should a test stop early.
class RunningProgram {
public:
    RunningProgram(const fs::path& program, const fs::path& tempDir, const fs::path& document) {
        // These two variables come first, and the test's own copies of them are skipped, so the
        // program uses this test's temp directory and the offscreen Qt platform.
        std::vector<std::string> environment = {"TMPDIR=" + tempDir.string(), "QT_QPA_PLATFORM=offscreen"};
        for (char** variable = environ; *variable; ++variable) {
            const std::string text = *variable;
            if (!text.starts_with("TMPDIR=") && !text.starts_with("QT_QPA_PLATFORM=")) environment.push_back(text);
        }
        std::vector<char*> envp;
        // envp points into the strings of environment, which stay alive until the spawn below.
        for (std::string& text : environment) envp.push_back(text.data());
        envp.push_back(nullptr);
        std::string programText = program.string();
        std::string documentText = document.string();
        char* argv[] = {programText.data(), documentText.data(), nullptr};
        // A failed spawn leaves pid_ at -1; the tests catch this through Pid(), and the destructor
        // then skips the kill.
        if (::posix_spawn(&pid_, programText.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
    }
    ~RunningProgram() {
        // A program that has already been waited for is neither killed nor waited for again; any
        // other is killed outright and reaped, so none outlives the test.
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid_; }
    // The wait status once the program has ended; nothing if it never does.
    std::optional<int> WaitForEnd() {
        WaitFor([&] {
            int status = 0;
            // WNOHANG keeps each poll from blocking so that the deadline still holds, and the
            // status is kept once seen because a process can be reaped only once.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
            return status_.has_value();
        });
        return status_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace

class TerminationSignalsTest : public ::testing::Test {
protected:
    TerminationSignalsTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Each test gets its own scratch folder, emptied first so that files left by an earlier
        // run cannot satisfy the waits.
        Root = ScratchRoot() / (std::string("signals.") + info->name());
        fs::remove_all(Root);
        LayOutProgramFolder(Root / "program");
        // The program looks for the converter beside its own file.
        Program = Root / "program" / "folvane";
        // The program under test is copied next to the converter files laid out there.
        fs::copy_file(FOLVANE_PROGRAM, Program);
    }
    fs::path FreshTempDir(int signal) {
        // One temp directory per signal, so a workspace left by one signal's run does not count
        // against the next.
        const fs::path dir = Root / ("tmp-" + std::to_string(signal));
        fs::create_directories(dir);
        return dir;
    }

    fs::path Root;
    fs::path Program;
};

// The converter ends, and so does a child it started that keeps writing into
// the workspace: the workspace goes with them.
TEST_F(TerminationSignalsTest, ASignalDuringAConverterThatNeverEndsEndsItAndWhatItStarted) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        const fs::path tempDir = FreshTempDir(signal);
        const fs::path pidFile = Root / ("converter-" + std::to_string(signal));
        const fs::path spawnedFile = Root / ("spawned-" + std::to_string(signal));
        const fs::path document = Root / "endless.mdi";
        // The recipe's sleep is far longer than Patience, so the converter ends only if the
        // program ends it.
        WriteConverterRecipe(document, {.PidTo = pidFile,
                                        .SpawnPidTo = spawnedFile,
                                        .SleepMilliseconds = 1'000'000'000,
                                        .ExitCode = 3});
        RunningProgram program(Program, tempDir, document);
        ASSERT_GT(program.Pid(), 0);
        const auto written = [](const fs::path& file) { return fs::exists(file) && fs::file_size(file) > 0; };
        // Both pid files must be non-empty before they are read; an existing but still empty file
        // would read as 0.
        ASSERT_TRUE(WaitFor([&] { return written(pidFile) && written(spawnedFile); }));
        pid_t converter = 0;
        pid_t spawned = 0;
        std::ifstream(pidFile) >> converter;
        std::ifstream(spawnedFile) >> spawned;
        ASSERT_GT(converter, 0);
        ASSERT_GT(spawned, 0);
        // Exactly one workspace exists while the converter runs, so an empty list afterwards shows
        // that this one was removed.
        ASSERT_EQ(Workspaces(tempDir).size(), 1u);

        ::kill(program.Pid(), signal);
        const auto status = program.WaitForEnd();
        // Checked as soon as the program has ended; anything still running is killed before the
        // assertions, so a failure does not leave it behind.
        const bool converterRuns = ProcessRuns(converter);
        const bool spawnedRuns = ProcessRuns(spawned);
        if (converterRuns) ::kill(converter, SIGKILL);
        if (spawnedRuns) ::kill(spawned, SIGKILL);
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        EXPECT_TRUE(WIFEXITED(*status));
        // The signal is reported through a normal exit with 128 plus its number: SIGTERM, 15,
        // gives 143.
        EXPECT_EQ(WEXITSTATUS(*status), 128 + signal);
        EXPECT_FALSE(converterRuns);
        EXPECT_FALSE(spawnedRuns);
        EXPECT_TRUE(Workspaces(tempDir).empty());
    }
}

// Also while the message loop runs, a modal box's loop included.
TEST_F(TerminationSignalsTest, ASignalInTheMessageLoopRemovesTheWorkspace) {
    const fs::path shown = Root / "shown.mdi";
    tiff_fixtures::WriteTiff(shown, {tiff_fixtures::SolidPage(240, 320, {10, 100, 200, 255})});
    const fs::path converterPid = Root / "failing-converter";
    const fs::path failing = Root / "failing.mdi";
    WriteConverterRecipe(failing, {.PidTo = converterPid, .Log = "x\\temp.tiff\tDamaged\r\n", .ExitCode = 3});
    struct Case {
        const char* what;
        fs::path document;
        // Tells, from the workspace found, whether the program has reached the state that the case
        // needs.
        std::function<bool(const fs::path& workspace)> reached;
    };
    const Case cases[] = {
        {"a document is shown", shown, [](const fs::path& w) { return fs::exists(w / "0.bmp"); }},
        {"an error box waits for its answer", failing,
         [&](const fs::path&) {
             pid_t converter = 0;
             std::ifstream(converterPid) >> converter;
             // The converter having ended is taken as the sign that the program has moved on to
             // its error box.
             return converter > 0 && ProcessGone(converter);
         }},
    };
    for (const Case& c : cases) {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(c.what) + ", " + ::strsignal(signal));
            // The previous run's pid file is removed, so the check cannot pass on a converter that
            // is already gone.
            fs::remove(converterPid);
            const fs::path tempDir = FreshTempDir(signal);
            // Both cases use the same directory for a given signal, so it is emptied before each
            // run.
            fs::remove_all(tempDir);
            fs::create_directories(tempDir);
            RunningProgram program(Program, tempDir, c.document);
            ASSERT_GT(program.Pid(), 0);
            ASSERT_TRUE(WaitFor([&] {
                const auto found = Workspaces(tempDir);
                // Waits for exactly one workspace that has also reached the case's state.
                return found.size() == 1 && c.reached(found[0]);
            }));
            // Let the open end and the message loop take over.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));

            ::kill(program.Pid(), signal);
            const auto status = program.WaitForEnd();
            ASSERT_TRUE(status.has_value()) << "the program did not end";
            EXPECT_TRUE(WIFEXITED(*status));
            EXPECT_EQ(WEXITSTATUS(*status), 128 + signal);
            // The workspace is gone even though the program was waiting in its message loop when
            // the signal came.
            EXPECT_TRUE(Workspaces(tempDir).empty());
        }
    }
}
