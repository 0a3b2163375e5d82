#include <QApplication>
#include <gtest/gtest.h>

// The printouts measure text with the application fonts: the tests run with a QApplication on the offscreen
// platform.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
