// The start-up path as the program runs it: Main, the splash and the
// application's event loop, in a child process of this test binary, since
// whether the program ends shows only when its event loop returns.
#include "app/Main.h"
#include "app/StartUp.h"
#include "app/frmSplash.h"
#include "console/frmMain.h"
#include "support/FakeSerialLibrary.h"
#include "support/QtDriving.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

namespace {

using namespace std::chrono_literals;

// Set in the child to the row it plays.
constexpr const char* kChildVariable = "TK47_SPLASH_CHILD";
// Long past any start-up; the child gives up with its own code if its loop
// has not ended by then.
constexpr auto kChildGiveUp = 10s;
constexpr auto kChildBound = 30s;
constexpr int kGaveUp = 3;

struct SplashClick {
    const char* name;
    int ticksBeforeClick;
    bool programEnds;
};

void PrintTo(const SplashClick& row, std::ostream* out)
{
    *out << row.name;
}

class ProgramEnd : public ::testing::TestWithParam<SplashClick> {
protected:
    // The child: the real start-up over a fake line with one free port (no
    // message box to block it), the splash's ticks fired by hand, the click,
    // then the application's own loop.
    void RunAsChild()
    {
        const SplashClick& row = GetParam();
        QTemporaryDir config;
        ASSERT_TRUE(config.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
        FakeSerialLibrary line;
        line.SetOpenablePorts({1});

        Main(line);
        QPointer<frmSplash> splash = TopLevel<frmSplash>();
        ASSERT_NE(splash, nullptr);
        splash->Timer()->stop();
        bool mainWindowLived = false;
        QTimer::singleShot(0, [&] {
            for (int tick = 0; tick < row.ticksBeforeClick; ++tick)
                FireTimer(splash->Timer());
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), splash->mapToGlobal(QPointF(100, 100)),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(splash, &press);
        });
        // A program that goes on must go on with its main window, and ends
        // when the operator closes it.
        QTimer::singleShot(1s, [&] {
            if (auto* window = TopLevel<frmMain>(); window && window->isVisible()) {
                mainWindowLived = true;
                window->close();
            }
        });
        QTimer::singleShot(kChildGiveUp, [] { QCoreApplication::exit(kGaveUp); });

        const int code = QApplication::exec();
        EXPECT_EQ(code, 0) << "the program did not end by itself";
        EXPECT_TRUE(splash.isNull());
        EXPECT_EQ(mainWindowLived, !row.programEnds);
        if (row.programEnds) {
            EXPECT_EQ(TopLevel<frmMain>(), nullptr) << "a main window was made after all";
        }
    }
};

TEST_P(ProgramEnd, ClickOnTheSplash)
{
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        RunAsChild();
        return;
    }

    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromUtf8(kChildVariable), QString::fromUtf8(GetParam().name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(info->test_suite_name()),
                                                             QString::fromUtf8(info->name()))});
    ASSERT_TRUE(child.waitForStarted());
    const bool ended = child.waitForFinished(static_cast<int>(std::chrono::milliseconds(kChildBound).count()));
    if (!ended)
        child.kill();
    const std::string output = child.readAll().toStdString();
    ASSERT_TRUE(ended) << output;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Splash, ProgramEnd,
                         ::testing::Values(SplashClick{"BeforeTheMainWindowEndsTheProgram", 5, true},
                                           SplashClick{"AfterTheMainWindowKeepsIt", 16, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
