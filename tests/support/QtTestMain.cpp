#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Qt objects (timers, widgets) need an application object; tests run
// headless on the offscreen platform unless the caller chose another.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // What a line owes is kept by the device's name, and the fake library's
    // gateways have the same names in every test: each run keeps its own,
    // so that one test's unanswered request is never another's to settle.
    const QTemporaryDir lineState;
    qputenv("TK47_LINE_STATE", (lineState.path() + QStringLiteral("/owed")).toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
