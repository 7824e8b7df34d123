// A write into a pipe whose reader has left, or past the file-size limit, fails
// like any other write: the program goes on, and its close removes the
// workspace. Each case runs in a child process whose signals are set up as the
// program sets up its own, so that a signal that ends it ends only the child.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/TerminationSignals.h"
#include "support/ProgramFolder.h"
#include "support/TiffFixtures.h"
#include "support/WindowFixture.h"

namespace {

// Ends the child: with 0 when nothing is wrong, else with 1 after saying what
// on the standard error the test looks at.
[[noreturn]] void EndChild(int standardError, const std::string& wrong) {
    if (!wrong.empty()) {
        const std::string line = wrong + "\n";
        [[maybe_unused]] const ssize_t written = ::write(standardError, line.data(), line.size());
    }
    ::_exit(wrong.empty() ? 0 : 1);
}

}  // namespace

class WriteSignalsTest : public WindowFixture {
protected:
    // Opens document, which fails with one error box (saying box, when given),
    // then closes the window; what went otherwise.
    std::string OpenAndClose(const std::filesystem::path& document, const std::optional<QString>& box) {
        LayOutProgramFolder(ProgramFolder);
        CreateForm();
        platform::Application::Dispatch([&] { Form().OpenDocument(platform::FromPath(document)); });
        if (User().Boxes.size() != 1) return std::to_string(User().Boxes.size()) + " boxes";
        if (User().Boxes[0].Type != platform::TMsgDlgType::mtError) return "no error box";
        if (box && User().Boxes[0].Text != *box) return "the box says " + User().Boxes[0].Text.toStdString();
        const auto workspace = platform::ToPath(Form().FWorkFolder);
        if (!std::filesystem::exists(workspace)) return "no workspace";
        DestroyForm();
        return std::filesystem::exists(workspace) ? "the workspace is left behind" : "";
    }
};

TEST_F(WriteSignalsTest, AFolvaneLineIntoAPipeWithoutReaderFails) {
    const auto document = WorkDir / "crash.mdi";
    // A converter that crashes without output: the program says so on standard error.
    WriteConverterRecipe(document, {.Signal = SIGSEGV});
    EXPECT_EXIT(
        {
            const int standardError = ::dup(STDERR_FILENO);
            int ends[2];
            if (::pipe(ends) != 0) EndChild(standardError, "no pipe");
            ::close(ends[0]);
            ::dup2(ends[1], STDERR_FILENO);
            ::close(ends[1]);
            platform::CatchTerminationSignals();
            EndChild(standardError, OpenAndClose(document, "Can not open this file."));
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(WriteSignalsTest, APageBitmapPastTheFileSizeLimitFails) {
    // A small TIFF file whose page bitmap takes 4 MB.
    const auto document = WorkDir / "large-page.tif";
    tiff_fixtures::WriteTiff(
        document, {tiff_fixtures::SolidPage(1000, 1000, tiff_fixtures::White, tiff_fixtures::Compression::Deflate)});
    ASSERT_LT(std::filesystem::file_size(document), 1u << 20);
    EXPECT_EXIT(
        {
            const int standardError = ::dup(STDERR_FILENO);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 1 << 20;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) EndChild(standardError, "no file-size limit");
            platform::CatchTerminationSignals();
            // Reported as the platform reports a failed write of a page bitmap.
            EndChild(standardError, OpenAndClose(document, std::nullopt));
        },
        ::testing::ExitedWithCode(0), "");
}
