/*
 * Runs a blocking line over the serial transport against a kernel pty, so opening, configuring,
 * reading, writing and losing a port are checked without hardware. SetUp makes a fresh pair for
 * each test and keeps the slave's path; the test decides when the line opens it, because some
 * cases need bytes queued or failures met first. What the test writes to the master reaches the
 * line as device data, and what the line writes is read back there. The loops that wait also watch
 * a deadline, so missing data ends in a failed expectation.
 */
#include "line/BlockingLine.h"
#include "line/SerialTransport.h"
#include "support/QtApplicationSuite.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Generous: only a broken line gets near it.
constexpr auto kBound = 5s;

// The real line on a pseudo-terminal: the test holds the master side, the
// line under test opens the slave as it would open an adapter.
class SerialLineOnPty : public QtApplicationSuite {
protected:
    void SetUp() override
    {
        // openpty writes the slave's name without being told the buffer's size, so this has to be
        // longer than a name such as /dev/pts/12.
        char path[128] = {};
        ASSERT_EQ(openpty(&m_master, &m_slave, path, nullptr, nullptr), 0);
        m_path = QString::fromLocal8Bit(path);
    }

    void TearDown() override
    {
        // The line goes first, so that it does not meet a hang-up while the test is being taken
        // down.
        m_line.Close();
        // The hang-up test closes the master itself and leaves -1 here; closing the old number
        // again could hit a descriptor opened since.
        if (m_master >= 0)
            close(m_master);
        close(m_slave);
    }

    void SendFromDevice(const ByteFrame& bytes) const
    {
        // ASSERT leaves only this helper: after a failed write the calling test still runs on.
        ASSERT_EQ(write(m_master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Returns what came by the deadline, which may be fewer bytes than asked for. One read takes
    // up to 64, so it may also be more; the surplus is kept and makes the caller's comparison
    // fail.
    ByteFrame ReceiveOnDevice(std::size_t count) const
    {
        ByteFrame bytes;
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
            // A bare read would block past the deadline if nothing came. Polling in steps of 100
            // ms brings control back to the loop condition.
            pollfd wait {m_master, POLLIN, 0};
            if (poll(&wait, 1, 100) <= 0)
                continue;
            std::uint8_t chunk[64];
            const ssize_t got = read(m_master, chunk, sizeof chunk);
            if (got > 0)
                bytes.insert(bytes.end(), chunk, chunk + got);
        }
        return bytes;
    }

    int m_master = -1;
    // Held open for the whole test, so the slave side exists before the line opens it, and the
    // terminal's settings can be read without going through the line.
    int m_slave = -1;
    QString m_path;
    BlockingLine m_line {std::make_unique<SerialTransport>()};
};

TEST_F(SerialLineOnPty, WritesWholeFramesAndReadsWhatArrives)
{
    ASSERT_TRUE(m_line.Open(m_path, {})) << m_line.ErrorText().toStdString();
    ASSERT_TRUE(m_line.Write({0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x84, 0x02}));
    EXPECT_EQ(ReceiveOnDevice(8), (ByteFrame {0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x84, 0x02}));

    SendFromDevice({0x01, 0x03, 0x02, 0x00, 0xFD});
    ByteFrame received;
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    // A stream may deliver the five bytes in pieces. Passing the same deadline to each Read bounds
    // the whole wait, not each piece.
    while (received.size() < 5 && std::chrono::steady_clock::now() < deadline) {
        const ByteFrame chunk = m_line.Read(deadline);
        received.insert(received.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(received, (ByteFrame {0x01, 0x03, 0x02, 0x00, 0xFD}));
}

// A pty has no serial driver to ask for low latency: the request is
// refused, and the line opens and works as before.
TEST_F(SerialLineOnPty, LowLatencyRefusedByAPtyChangesNothing)
{
    SerialTransport port;
    ASSERT_EQ(port.Open(m_path), OpenFailure::None);
    EXPECT_FALSE(port.LowLatency());
    // Closed before the line opens the same path, so that two readers do not compete for the bytes
    // sent next.
    port.Close();
    ASSERT_TRUE(m_line.Open(m_path, {}));
    SendFromDevice({0x01, 0x02});
    EXPECT_EQ(m_line.Read(std::chrono::steady_clock::now() + kBound), (ByteFrame {0x01, 0x02}));
}

TEST_F(SerialLineOnPty, ReadPastItsDeadlineBringsNothing)
{
    ASSERT_TRUE(m_line.Open(m_path, {}));
    // A deadline already past is plain silence, not a lost device, so the result is empty and the
    // line stays unbroken.
    EXPECT_TRUE(m_line.Read(std::chrono::steady_clock::now() - 1s).empty());
    EXPECT_FALSE(m_line.Broken());
}

TEST_F(SerialLineOnPty, BytesLeftBeforeTheOpenAreNoReply)
{
    // The bytes wait in the terminal's input queue before the line exists. Unless opening discards
    // them, the Read below would take them for an answer.
    SendFromDevice({0xAA, 0xBB});
    ASSERT_TRUE(m_line.Open(m_path, {}));
    EXPECT_TRUE(m_line.Read(std::chrono::steady_clock::now() + 50ms).empty());
}

TEST_F(SerialLineOnPty, SetsTheModeItIsAskedFor)
{
    ASSERT_TRUE(m_line.Open(m_path, {19200, Parity::None, StopBits::Two}));
    termios mode {};
    // The settings belong to the terminal, not to one descriptor, so the test's own slave
    // descriptor shows what the line has set.
    ASSERT_EQ(tcgetattr(m_slave, &mode), 0);
    EXPECT_EQ(cfgetospeed(&mode), static_cast<speed_t>(B19200));
    EXPECT_NE(mode.c_cflag & CSTOPB, 0U);
    // The character size is a field of several bits, so it is masked with CSIZE before the
    // comparison.
    EXPECT_EQ(mode.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
}

TEST_F(SerialLineOnPty, OneAndAHalfStopBitsAreRefusedNotRoundedDown)
{
    ASSERT_TRUE(m_line.Open(m_path, {}));
    // termios has a single flag, CSTOPB, to choose between one and two stop bits. With no way to
    // express 1.5, the request has to fail and say so.
    EXPECT_FALSE(m_line.Configure({9600, Parity::None, StopBits::OneAndHalf}));
    EXPECT_NE(m_line.ErrorText().indexOf(QStringLiteral("1.5")), -1) << m_line.ErrorText().toStdString();
}

// tk47m's line names the causes the window names, with the system's words
// where it has them; nothing that is no serial port is ever opened.
TEST_F(SerialLineOnPty, AFailedOpenSaysWhyAsTheWindowClassifiesIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Row {
        QString path;
        OpenFailure cause;
        QString text;
    };
    // Three ways to be no port: a path that does not exist, a directory, and a character device
    // that is not a terminal.
    const Row rows[] = {
        {QStringLiteral("/dev/tk47m-cli-tests-none"), OpenFailure::NoSuchDevice, QStringLiteral("No such file or directory")},
        {folder.path(), OpenFailure::NotASerialPort, QStringLiteral("not a serial port")},
        {QStringLiteral("/dev/null"), OpenFailure::NotASerialPort, QStringLiteral("not a serial port")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        EXPECT_FALSE(m_line.Open(row.path, {}));
        EXPECT_EQ(m_line.OpenFailureCause(), row.cause);
        EXPECT_EQ(m_line.ErrorText(), row.text);
    }
    // The same line has just failed three times; a good open has to clear the remembered cause.
    ASSERT_TRUE(m_line.Open(m_path, {}));
    EXPECT_EQ(m_line.OpenFailureCause(), OpenFailure::None);
}

TEST_F(SerialLineOnPty, DeviceThatHangsUpBreaksTheLine)
{
    ASSERT_TRUE(m_line.Open(m_path, {}));
    close(m_master);
    m_master = -1;
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    // Reading is how the test lets the line notice the hang-up, so it repeats until the line
    // reports itself broken or time runs out.
    while (!m_line.Broken() && std::chrono::steady_clock::now() < deadline)
        m_line.Read(deadline);
    EXPECT_TRUE(m_line.Broken());
    EXPECT_EQ(m_line.ErrorText(), QStringLiteral("the device closed the line"));
}

} // namespace
