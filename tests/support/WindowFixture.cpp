#include "support/WindowFixture.h"

#include <cstdlib>

#include <QCoreApplication>

#include "platform/Files.h"
#include "support/CommandLine.h"
#include "support/Scratch.h"

namespace {
std::filesystem::path FreshFolder(const std::string& what) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info ? info->test_suite_name() : "suite") + "." + (info ? info->name() : "test");
    for (char& c : name)
        if (c == '/') c = '_';
    auto folder = ScratchRoot() / name / what;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}
}  // namespace

WindowFixture::WindowFixture() {
    hadTmpDir_ = qEnvironmentVariableIsSet("TMPDIR");
    savedTmpDir_ = qgetenv("TMPDIR");
    TempDir = FreshFolder("tmp");
    ProgramFolder = FreshFolder("program");
    WorkDir = FreshFolder("work");
    qputenv("TMPDIR", QByteArray::fromStdString(TempDir.string()));
    platform::SetProgramPath(ProgramFolder / "folvane");
}

WindowFixture::~WindowFixture() {
    DestroyForm();
    if (hadTmpDir_) qputenv("TMPDIR", savedTmpDir_);
    else qunsetenv("TMPDIR");
}

TViewForm& WindowFixture::CreateForm(const QStringList& arguments) {
    SetCommandLineArguments(arguments);
    form_ = std::make_unique<TViewForm>();
    return *form_;
}

void WindowFixture::DestroyForm() { form_.reset(); }
