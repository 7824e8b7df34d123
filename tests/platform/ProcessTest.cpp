/*
 * Checks ChildProcess and FindProgramOnPath on real programs. RunToEnd drives a child the way
 * callers must: drain BytesWaiting with Read, poll ExitCode, and block in WaitForOutputOrExit
 * until there is more to do. The tests pin down that stdout and stderr share one pipe, that a
 * death by signal appears as a negative exit code, and that dropping the object ends the child's
 * whole process group. They also check that the child inherits a clean setup: empty stdin, default
 * signal dispositions, only descriptors 0 to 2, and the current folder and environment. The PATH
 * tests use PathScope and a per-test folder from ProcessFolderTest.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/Process.h"
#include "support/ProcessState.h"
#include "support/Scratch.h"

using platform::ChildProcess;

namespace {

// What RunToEnd collected: all output in arrival order and the code ExitCode reported.
struct Ended {
    std::string Output;
    int ExitCode;
};

// Runs arguments to their end, collecting everything the child writes.
Ended RunToEnd(const std::vector<std::string>& arguments) {
    auto child = ChildProcess::Start(arguments);
    if (!child) throw std::runtime_error("not started");
    std::string output;
    auto take = [&] {
        char buffer[4096];
        // Reads until nothing is waiting, never asking for more than the buffer holds; Read's
        // return value says how many bytes to append.
        while (const std::size_t waiting = child->BytesWaiting())
            output.append(buffer, child->Read(buffer, std::min(waiting, sizeof buffer)));
    };
    for (;;) {
        take();
        if (const auto code = child->ExitCode()) {
            // A second drain after the exit is seen picks up output that arrived between the last
            // read and the exit.
            take();
            return {output, *code};
        }
        // Blocks until there is output or the child ends, so the loop does not spin.
        child->WaitForOutputOrExit();
    }
}

std::vector<std::string> Shell(const std::string& script) { return {"/bin/sh", "-c", script}; }

class ProcessFolderTest : public ::testing::Test {
protected:
    // Each test gets a fresh folder named after its suite and test, for example
    // ProcessFolderTest.FindsExecutablesOnThePath.
    ProcessFolderTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Folder = ScratchRoot() /
                 (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder);
    }
    std::filesystem::path Folder;
};

// Sets PATH for one test.
class PathScope {
public:
    // had_ tells an unset PATH from an empty one, so the destructor can restore exactly the
    // earlier state.
    explicit PathScope(const std::string& path) : had_(std::getenv("PATH") != nullptr) {
        if (had_) saved_ = std::getenv("PATH");
        ::setenv("PATH", path.c_str(), 1);
    }
    ~PathScope() {
        if (had_) ::setenv("PATH", saved_.c_str(), 1);
        else ::unsetenv("PATH");
    }

private:
    bool had_;
    std::string saved_;
};

}  // namespace

TEST(ProcessTest, OutputAndErrorArriveInOnePipe) {
    const Ended ended = RunToEnd(Shell("printf out; printf err >&2; printf more"));
    // The pieces arrive in the order written, which is only possible if both streams go into the
    // same pipe.
    EXPECT_EQ(ended.Output, "outerrmore");
    EXPECT_EQ(ended.ExitCode, 0);
}

TEST(ProcessTest, ExitCodesAndSignals) {
    const struct {
        const char* Script;
        int ExitCode;
    } cases[] = {
        {"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -9 $$", -9}, {"kill -15 $$", -15}, {"kill -11 $$", -11},
    };
    for (const auto& c : cases) EXPECT_EQ(RunToEnd(Shell(c.Script)).ExitCode, c.ExitCode) << c.Script;
}

// Whatever the child started and left in its group is ended with it, whether
// the child still runs or has ended before.
TEST(ProcessTest, EndingAChildEndsItsWholeProcessGroup) {
    for (const bool childEndsFirst : {false, true}) {
        SCOPED_TRACE(childEndsFirst ? "the child ended first" : "the child still runs");
        // The shell prints its own pid and the background sleep's pid; with "; wait" it stays
        // alive, and without it it exits at once.
        auto child = ChildProcess::Start(Shell(std::string("sleep 1000 & echo $$ $!") + (childEndsFirst ? "" : "; wait")));
        ASSERT_NE(child, nullptr);
        std::string output;
        // Reads until the first full line, which holds both pids.
        while (output.find('\n') == std::string::npos) {
            char buffer[64];
            if (const std::size_t waiting = child->BytesWaiting())
                output.append(buffer, child->Read(buffer, std::min(waiting, sizeof buffer)));
            else child->WaitForOutputOrExit();
        }
        pid_t shell = 0;
        pid_t job = 0;
        std::istringstream(output) >> shell >> job;
        ASSERT_TRUE(ProcessRuns(job));
        // The sleep's group id is the shell's pid, so the shell was started as the leader of a new
        // group.
        EXPECT_EQ(ProcessGroupOf(job), shell) << "the child leads a group of its own";
        // The group differs from the test's own group, so ending it cannot hit the test process.
        EXPECT_NE(shell, ::getpgrp());
        if (childEndsFirst) {
            while (!child->ExitCode()) child->WaitForOutputOrExit();
            EXPECT_EQ(child->ExitCode(), 0);
        }

        // Dropping the object is what must end the group, including a sleep whose parent shell has
        // already exited.
        child.reset();
        const bool jobRuns = ProcessRuns(job);
        // A sleep that survived is killed here, so a failure does not leave a process running for
        // 1000 seconds.
        if (jobRuns) ::kill(job, SIGKILL);
        EXPECT_FALSE(jobRuns);
    }
}

// The converter is started with default signal handling, also for the signals
// the program itself ignores.
TEST(ProcessTest, TheChildDoesNotIgnoreWhatTheProgramIgnores) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction savedPipe {};
    struct sigaction savedFileSize {};
    ::sigaction(SIGPIPE, &ignore, &savedPipe);
    ::sigaction(SIGXFSZ, &ignore, &savedFileSize);
    // grep reads the status of its own process, which shows the dispositions it was started with.
    const Ended ended = RunToEnd({"/bin/grep", "^SigIgn:", "/proc/self/status"});
    ::sigaction(SIGPIPE, &savedPipe, nullptr);
    ::sigaction(SIGXFSZ, &savedFileSize, nullptr);
    ASSERT_TRUE(ended.Output.starts_with("SigIgn:")) << ended.Output;
    // Skips the 7 characters of "SigIgn:" and parses the hex mask, in which signal n is bit n-1;
    // SIGPIPE, 13, is bit 12.
    const unsigned long long ignored = std::stoull(ended.Output.substr(7), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u);
}

// cat reaches end of input at once, so only "end" is printed; a stdin left open would make cat
// wait.
TEST(ProcessTest, StandardInputIsEmpty) { EXPECT_EQ(RunToEnd(Shell("cat; printf end")).Output, "end"); }

TEST(ProcessTest, InheritsCurrentFolderAndEnvironment) {
    ::setenv("FOLVANE_PROCESS_TEST", "inherited value", 1);
    const Ended ended = RunToEnd(Shell("pwd -P; printf %s \"$FOLVANE_PROCESS_TEST\""));
    ::unsetenv("FOLVANE_PROCESS_TEST");
    // pwd -P prints the physical path, which is expected to match current_path.
    EXPECT_EQ(ended.Output, std::filesystem::current_path().string() + "\ninherited value");
}

TEST(ProcessTest, ChildGetsNoOtherDescriptors) {
    const int leaky = ::open("/dev/null", O_RDONLY);  // no close-on-exec
    ASSERT_GE(leaky, 0);
    // ls lists its own descriptors; 3 is the one it reads the listing through.
    const Ended ended = RunToEnd({"/bin/ls", "/proc/self/fd"});
    ::close(leaky);
    std::istringstream lines(ended.Output);
    std::set<std::string> descriptors;
    for (std::string line; std::getline(lines, line);) descriptors.insert(line);
    // A set makes the check independent of the order ls lists them in.
    EXPECT_EQ(descriptors, (std::set<std::string>{"0", "1", "2", "3"}));
}

TEST_F(ProcessFolderTest, WhatCannotBeStartedGivesNoProcess) {
    const auto plain = Folder / "plain";
    std::ofstream(plain) << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(plain, std::filesystem::perms(0644));
    // No arguments, a missing file, a script without execute permission and a folder each give no
    // process.
    EXPECT_EQ(ChildProcess::Start({}), nullptr);
    EXPECT_EQ(ChildProcess::Start({(Folder / "missing").string()}), nullptr);
    EXPECT_EQ(ChildProcess::Start({plain.string()}), nullptr);
    EXPECT_EQ(ChildProcess::Start({Folder.string()}), nullptr);
}

TEST(ProcessTest, WaitSleepsUntilTheChildEnds) {
    auto child = ChildProcess::Start(Shell("sleep 0.2"));
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(child->ExitCode().has_value());
    // A single wait returns once the silent child exits.
    child->WaitForOutputOrExit();
    EXPECT_EQ(child->ExitCode(), 0);
}

TEST(ProcessTest, WaitReturnsWhenOutputWaits) {
    auto child = ChildProcess::Start(Shell("printf x; exec sleep 60"));
    ASSERT_NE(child, nullptr);
    child->WaitForOutputOrExit();
    EXPECT_EQ(child->BytesWaiting(), 1u);
    EXPECT_FALSE(child->ExitCode().has_value());
    // Dropping the object ends the sleeping child instead of waiting for it.
}

TEST_F(ProcessFolderTest, FindsExecutablesOnThePath) {
    const auto first = Folder / "first";
    const auto second = Folder / "second";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    // first/plain is left without execute permission, so only second/plain counts.
    for (const auto& file : {first / "plain", second / "plain", second / "tool"}) std::ofstream(file) << "#!/bin/sh\n";
    std::filesystem::permissions(second / "plain", std::filesystem::perms(0755));
    std::filesystem::permissions(second / "tool", std::filesystem::perms(0755));
    std::filesystem::create_directories(first / "tool");  // a folder is no program

    // The "::" puts an empty entry between the two folders.
    PathScope path(first.string() + "::" + second.string());
    EXPECT_EQ(platform::FindProgramOnPath("tool"), second / "tool");
    EXPECT_EQ(platform::FindProgramOnPath("plain"), second / "plain");
    EXPECT_EQ(platform::FindProgramOnPath("missing"), std::filesystem::path());
}

TEST_F(ProcessFolderTest, PassesOverPathEntriesRelativeToTheCurrentFolder) {
    const auto bin = Folder / "bin";
    const auto full = Folder / "full";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(full);
    for (const auto& file : {Folder / "tool", bin / "tool", full / "tool", Folder / "only-here", bin / "only-here"}) {
        std::ofstream(file) << "#!/bin/sh\n";
        std::filesystem::permissions(file, std::filesystem::perms(0755));
    }
    const auto saved = std::filesystem::current_path();
    // With the current folder changed, every relative entry would resolve to files that really
    // exist.
    std::filesystem::current_path(Folder);
    PathScope path(".:bin:./bin:" + full.string());
    const auto tool = platform::FindProgramOnPath("tool");
    const auto onlyHere = platform::FindProgramOnPath("only-here");
    std::filesystem::current_path(saved);
    EXPECT_EQ(tool, full / "tool");
    // only-here exists only in folders named by relative entries, so nothing is found.
    EXPECT_EQ(onlyHere, std::filesystem::path());
}
