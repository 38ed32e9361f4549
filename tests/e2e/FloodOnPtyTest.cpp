// Junk arriving far faster than a serial line carries it (a pty, a USB CDC
// device, a network bridge) on the real window and Qt Serial Port backend:
// the console's memory stays bounded while it lasts, and once it stops the
// next request is answered.
#include "ConsoleOnPty.h"

#include "protocol/FrameCodec.h"
#include "serial/cComm.h"
#include "serial/QtSerialLibrary.h"
#include "support/QtDriving.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// AddressSanitizer keeps freed blocks in a quarantine of up to 256 MB, so a
// sanitized run's resident size says nothing about what the console holds;
// the plain build of the suite checks it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentSizeMeaningful = false;
#else
constexpr bool kResidentSizeMeaningful = true;
#endif
#else
constexpr bool kResidentSizeMeaningful = true;
#endif

const QStringList kRoomTemperature(8, QStringLiteral("25"));
const QStringList kFromTheResponder(8, QStringLiteral("25.3"));
const QString kReceived = QStringLiteral("接收: ");

// Generous bounds for what takes a poll or two.
constexpr int kFloodOverBoundMs = 30000;
constexpr int kJunkTakenBoundMs = 5000;
constexpr int kAnsweredBoundMs = 4000;
// The whole test process, window open, is some 45 MB resident; a buffer
// without bound below the console took 800 MB in these three seconds.
constexpr qint64 kMostGrowthKiB = qint64{50} * 1024;
constexpr qint64 kMostResidentKiB = qint64{150} * 1024;

// This process's resident memory: the window under test runs in it.
qint64 ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

class FloodOnPty : public ConsoleOnPty {
protected:
    QStringList Temperatures() const
    {
        QStringList texts;
        for (int channel = 1; channel <= 8; ++channel)
            texts << Shown(QStringLiteral("CH%1").arg(channel).toUtf8().constData());
        return texts;
    }

    // The junk still held has been taken by the reply cycle: nothing waits
    // in the receive buffer and no reply timer runs.
    bool JunkTaken()
    {
        return m_window->Comm().DataLen() == 0 && !Control<QTimer>("Timer1")->isActive();
    }

    // Clicks "读取所有" and waits, within the bound, for the reply's line.
    ::testing::AssertionResult AnsweredWithin(int boundMs)
    {
        const int before = MonitorCount(kReceived);
        if (auto clicked = ClickAt("Command12"); !clicked)
            return clicked;
        // Junk is no answer: a read that brings the line back in step may
        // go first, and the exchange is over once nothing is on the line.
        if (!WaitFor([&] { return MonitorCount(kReceived) > before && !m_window->RequestOutstanding(); }, boundMs))
            return ::testing::AssertionFailure() << "no reply within " << boundMs << " ms; " << Trace();
        return ::testing::AssertionSuccess();
    }
};

// The simulator answers the first request with a megabyte of junk at what
// the pty takes; the second is answered normally.
TEST_F(FloodOnPty, AfterTheSimulatorsFloodTheNextReadIsAnswered)
{
    ASSERT_TRUE(StartOpenOnSimulator({QStringLiteral("--flood"), QStringLiteral("1000000")}));
    ASSERT_TRUE(ClickAt("Command12"));
    ASSERT_TRUE(WaitFor([this] { return Device().LogLines(QStringLiteral("tx ")).contains(QStringLiteral("tx 1000000 bytes")); },
                        kFloodOverBoundMs))
        << Trace();
    ASSERT_TRUE(WaitFor([this] { return JunkTaken(); }, kJunkTakenBoundMs)) << Trace();
    EXPECT_EQ(MonitorCount(kReceived), 0) << "junk is no reply";

    ASSERT_TRUE(AnsweredWithin(kAnsweredBoundMs));
    EXPECT_EQ(Temperatures(), kRoomTemperature);
}

// A pty of the test's own: a writer thread floods the master as fast as the
// slave is read for a few seconds, then answers the read-all request of
// station 1 like a transmitter.
class Flooder {
public:
    Flooder()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0 &&
            ::fcntl(m_master, F_SETFL, O_NONBLOCK) == 0)
            m_slave = QString::fromLocal8Bit(::ptsname(m_master));
    }
    ~Flooder()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_master >= 0)
            ::close(m_master);
    }
    Flooder(const Flooder&) = delete;
    Flooder& operator=(const Flooder&) = delete;

    const QString& SlavePath() const { return m_slave; }
    void Start(std::chrono::milliseconds flood) { m_thread = std::thread([this, flood] { Run(flood); }); }
    bool FloodOver() const { return m_floodOver; }
    std::uint64_t Flooded() const { return m_flooded; }

private:
    void Run(std::chrono::milliseconds flood)
    {
        ByteFrame junk(std::size_t{64} * 1024);
        for (std::size_t i = 0; i < junk.size(); ++i)
            junk[i] = static_cast<std::uint8_t>(i * 131 % 251);
        const auto end = std::chrono::steady_clock::now() + flood;
        while (!m_stop && std::chrono::steady_clock::now() < end) {
            if (Wait(POLLOUT)) {
                const ssize_t n = ::write(m_master, junk.data(), junk.size());
                if (n > 0)
                    m_flooded += static_cast<std::uint64_t>(n);
            }
        }
        m_floodOver = true;

        const ByteFrame request = *BuildRequestFrame("01 03 00 28 00 08");
        const ByteFrame reply =
            *BuildRequestFrame("01 03 10 00 FD 00 FD 00 FD 00 FD 00 FD 00 FD 00 FD 00 FD");
        ByteFrame heard;
        while (!m_stop) {
            if (!Wait(POLLIN))
                continue;
            std::uint8_t buf[256];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                continue;
            heard.insert(heard.end(), buf, buf + n);
            const auto at = std::search(heard.begin(), heard.end(), request.begin(), request.end());
            if (at != heard.end()) {
                heard.clear();
                if (::write(m_master, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size()))
                    return;
            }
        }
    }

    bool Wait(short events) const
    {
        pollfd fd{m_master, events, 0};
        return ::poll(&fd, 1, 20) > 0 && (fd.revents & events) != 0;
    }

    int m_master = -1;
    QString m_slave;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_floodOver{false};
    std::atomic<std::uint64_t> m_flooded{0};
    std::thread m_thread;
};

TEST_F(FloodOnPty, ThreeSecondsAtFullPtySpeedKeepMemoryBoundedAndTheNextReadIsAnswered)
{
    Flooder flooder;
    ASSERT_FALSE(flooder.SlavePath().isEmpty());
    const QString ports = m_config.path() + QStringLiteral("/tk47m-console/ports");
    ASSERT_TRUE(QDir().mkpath(ports));
    ASSERT_TRUE(QFile::link(flooder.SlavePath(), ports + QStringLiteral("/com1")));
    ASSERT_TRUE(StartWindow());
    Type("Slaveaddr", QStringLiteral("1"));
    ASSERT_TRUE(OpenPort(QStringLiteral("COM1"), QStringLiteral("9600")));

    const qint64 before = ResidentKiB();
    ASSERT_GT(before, 0);
    qint64 most = before;
    flooder.Start(3s);
    ASSERT_TRUE(WaitFor([&] {
        most = std::max(most, ResidentKiB());
        return flooder.FloodOver();
    }, kFloodOverBoundMs));
    most = std::max(most, ResidentKiB());
    // Enough that an unbounded buffer below the console would show.
    EXPECT_GT(flooder.Flooded(), static_cast<std::uint64_t>(8 * QtSerialLibrary::kReadBufferBytes));
    if (kResidentSizeMeaningful) {
        EXPECT_LT(most - before, kMostGrowthKiB) << "resident " << before << " kB before, at most " << most << " kB";
        EXPECT_LT(most, kMostResidentKiB);
    }

    ASSERT_TRUE(WaitFor([this] { return JunkTaken(); }, kJunkTakenBoundMs)) << Trace();
    ASSERT_TRUE(AnsweredWithin(kAnsweredBoundMs));
    EXPECT_EQ(Temperatures(), kFromTheResponder);
}

} // namespace
