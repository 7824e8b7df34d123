#include <gtest/gtest.h>

#include <QApplication>

#include "platform/Application.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    platform::Application::SetTitle(QStringLiteral("Folvane"));
    return RUN_ALL_TESTS();
}
