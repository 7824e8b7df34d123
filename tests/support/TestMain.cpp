#include <gtest/gtest.h>

#include <QApplication>

#include "platform/Application.h"
#include "support/Scratch.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    platform::Application::SetTitle(QStringLiteral("Folvane"));
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(ScratchRoot(), ignored);
    return result;
}
