/*
 * Checks AdapterLatency against a made-up sysfs tree: a number in the port's latency_timer file
 * becomes milliseconds, and a missing file, an unknown port or text that is no number gives 0.
 */
#include "serial/AdapterLatency.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A sysfs of the test's own: ttyUSB0 an FTDI adapter whose latency timer
// reads `timer`, ttyS0 a UART without one.
class Latency : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sys.isValid());
        ASSERT_TRUE(QDir(m_sys.path()).mkpath(QStringLiteral("class/tty/ttyUSB0/device")));
        ASSERT_TRUE(QDir(m_sys.path()).mkpath(QStringLiteral("class/tty/ttyS0/device")));
    }

    // Opening with WriteOnly empties the file first, so a second call replaces the earlier text.
    // The file is closed, and so flushed, when the function returns, before the value is read.
    void Timer(const QByteArray& text)
    {
        QFile file(m_sys.path() + QStringLiteral("/class/tty/ttyUSB0/device/latency_timer"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir m_sys;
};

TEST_F(Latency, AnFtdiAdaptersTimerAndNoneElsewhere)
{
    Timer("16\n");
    EXPECT_EQ(AdapterLatency(QStringLiteral("/dev/ttyUSB0"), m_sys.path()), 16ms);
    EXPECT_EQ(AdapterLatency(QStringLiteral("/dev/ttyS0"), m_sys.path()), 0ms);
    // The tree has no entry for this port.
    EXPECT_EQ(AdapterLatency(QStringLiteral("/dev/pts/7"), m_sys.path()), 0ms);
    EXPECT_EQ(AdapterLatency(QString(), m_sys.path()), 0ms);
}

TEST_F(Latency, ALowLatencyAdapterAndNonsense)
{
    Timer("1");
    EXPECT_EQ(AdapterLatency(QStringLiteral("/dev/ttyUSB0"), m_sys.path()), 1ms);
    Timer("fast");
    EXPECT_EQ(AdapterLatency(QStringLiteral("/dev/ttyUSB0"), m_sys.path()), 0ms);
}

} // namespace
