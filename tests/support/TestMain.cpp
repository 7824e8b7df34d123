#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/Application.h"
#include "support/Scratch.h"

int main(int argc, char** argv) {
    // The temp directories the tests make are used only when no one else can
    // write to them or above them, whatever umask the shell passed on.
    ::umask(022);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    platform::Application::SetTitle(QStringLiteral("Folvane"));
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(ScratchRoot(), ignored);
    return result;
}
