/*
 * Drives the splash by hand and checks when it hands over to the main window, when it goes, and
 * what clicks and activation do before and after. Ticks are fired directly and events sent
 * straight to the widgets, so no event loop runs and no real time is waited for. StartingUp and
 * SplashTicks live outside the fixture, so SetUp resets them before it makes a splash. Deletion is
 * deferred, so Tick and ClickAt flush it before a test looks at the pointer.
 */
#include "app/ModOpenFile.h"
#include "app/StartUp.h"
#include "app/frmSplash.h"
#include "support/QtDriving.h"
#include "tk47/Branding.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The splash with a counter in place of the main window.
class StartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartingUp = true;
        SplashTicks = 0;
        splash = new frmSplash([this] { ++mainShown; });
        splash->show();
        // Started so that isActive() has a meaning in the activation test; without an event loop
        // the ticks come from Tick() alone.
        splash->Timer()->start();
    }
    void TearDown() override
    {
        // The QPointer is null once the splash has deleted itself, and deleting null does nothing.
        // The handler must go too, since a test's handler holds references to its locals.
        delete splash.data();
        ModOpenFile::SetShellHandler({});
    }

    void Tick(int times)
    {
        for (int i = 0; i < times; ++i)
            FireTimer(splash->Timer());
        // Flushed after the last tick, not within the loop, so the splash still stands for every
        // FireTimer call of this batch.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void ClickAt(QWidget* target, QPoint at)
    {
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QPointer<frmSplash> splash;
    int mainShown = 0;
};

TEST_F(StartUp, MainWindowAtTheFifteenthTickSplashGoneAtTheTwentieth)
{
    Tick(14);
    EXPECT_EQ(mainShown, 0);
    EXPECT_TRUE(StartingUp);
    Tick(1);
    EXPECT_EQ(mainShown, 1);
    EXPECT_FALSE(StartingUp);
    // 14 + 1 + 4 = 19 ticks so far, one short of the close.
    Tick(4);
    ASSERT_FALSE(splash.isNull());
    EXPECT_TRUE(splash->isVisible());
    Tick(1);
    EXPECT_TRUE(splash.isNull());
    EXPECT_EQ(SplashTicks, 0);
    EXPECT_EQ(mainShown, 1);
}

TEST_F(StartUp, ClickOnThePictureBeforeTheHandOverEndsWithoutMainWindow)
{
    Tick(5);
    ClickAt(splash, {100, 100});
    EXPECT_TRUE(splash.isNull());
    EXPECT_EQ(mainShown, 0);
}

TEST_F(StartUp, ClickBetweenHandOverAndCloseKeepsTheMainWindow)
{
    // One tick past the hand-over at 15 and four before the splash would close by itself at 20.
    Tick(16);
    ClickAt(splash, {400, 300});
    EXPECT_TRUE(splash.isNull());
    EXPECT_EQ(mainShown, 1);
}

TEST_F(StartUp, ActivationAfterTheHandOverStopsTheTimer)
{
    QEvent activate(QEvent::WindowActivate);
    // The same event is sent before and after the hand-over; only the second may stop the timer,
    // and neither closes the splash.
    QCoreApplication::sendEvent(splash, &activate);
    EXPECT_TRUE(splash->Timer()->isActive());
    Tick(15);
    QCoreApplication::sendEvent(splash, &activate);
    EXPECT_FALSE(splash->Timer()->isActive());
    EXPECT_FALSE(splash.isNull());
}

TEST_F(StartUp, LabelsAndLink)
{
    auto* label = splash->findChild<QLabel*>("Label1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("TK47M-V 温度变送模块调试软件 ") + QStringLiteral(TK47_COMPANY_NAME) +
                                 QStringLiteral(" V1.0"));
    auto* link = splash->findChild<QLabel*>("labURL");
    auto* frame = splash->findChild<QGroupBox*>("Frame1");
    ASSERT_NE(link, nullptr);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(link->text(), QStringLiteral(TK47_WEB_ADDRESS));

    QMouseEvent overLink(QEvent::MouseMove, {2, 2}, link->mapToGlobal(QPoint(2, 2)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
    QCoreApplication::sendEvent(link, &overLink);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QMouseEvent overFrame(QEvent::MouseMove, {5, 60}, frame->mapToGlobal(QPoint(5, 60)), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(frame, &overFrame);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 0));

    QString opened;
    int mode = 0;
    ModOpenFile::SetShellHandler([&](const QString& target, const QString& directory, int showMode) {
        opened = target;
        mode = showMode;
        EXPECT_TRUE(directory.isEmpty());
    });
    ClickAt(link, {2, 2});
    EXPECT_EQ(opened, QStringLiteral(TK47_WEB_ADDRESS));
    EXPECT_EQ(mode, 4);
    EXPECT_FALSE(splash.isNull()); // the link does not close the splash
}

} // namespace
