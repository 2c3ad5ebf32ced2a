// Test main for widget tests: a QApplication on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Boxes without a caption of their own show the program's title.
    QApplication::setApplicationName("OrvellModbusConfig");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
