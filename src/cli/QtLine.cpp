#include "cli/QtLine.h"

#include "serial/PortMap.h"
#include "serial/QtSerialLibrary.h"

#include <QByteArray>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// A frame of at most 256 bytes is taken by the system at once; this bounds
// only a device that stops taking bytes.
constexpr auto kWriteBound = 1000ms;

QSerialPort::Parity QtParity(Parity parity)
{
    switch (parity) {
    case Parity::None: return QSerialPort::NoParity;
    case Parity::Odd: return QSerialPort::OddParity;
    case Parity::Even: return QSerialPort::EvenParity;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits QtStopBits(StopBits stopBits)
{
    switch (stopBits) {
    case StopBits::One: return QSerialPort::OneStop;
    case StopBits::OneAndHalf: return QSerialPort::OneAndHalfStop;
    case StopBits::Two: return QSerialPort::TwoStop;
    }
    return QSerialPort::OneStop;
}

// Milliseconds to wait for the deadline, rounded up so that a wait never
// ends before it; 0 once it has passed.
int MillisecondsUntil(TimePoint deadline)
{
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= decltype(left)::zero())
        return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

} // namespace

QtLine::~QtLine()
{
    Close();
}

bool QtLine::Open(const QString& devicePath, const LineSettings& settings)
{
    m_error.clear();
    m_broken = false;
    m_port.setPortName(devicePath);
    if (!m_port.open(QIODevice::ReadWrite))
        return Fail(m_port.errorString());
    // Every exchange waits for what the driver holds back; where it will not
    // hand bytes over at once, nothing else changes.
    RequestLowLatency(m_port);
    if (!Configure(settings)) {
        m_port.close();
        return false;
    }
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    // As the console opens a port; a pseudo-terminal has no modem lines.
    if (!PortMap::LacksModemLines(devicePath)) {
        m_port.setDataTerminalReady(true);
        m_port.setRequestToSend(true);
    }
    // Bytes left from an earlier user of the device are no reply of ours.
    m_port.clear(QSerialPort::Input);
    m_port.clearError();
    return true;
}

bool QtLine::Configure(const LineSettings& settings)
{
#if !defined(Q_OS_WIN)
    // Qt sets one stop bit when asked for 1.5 where termios has no such
    // setting; a line that is not what it claims would talk past the unit.
    if (settings.stopBits == StopBits::OneAndHalf)
        return Fail(QStringLiteral("cannot set %1: no 1.5 stop bits on this system").arg(settings.Text()));
#endif
    if (!m_port.setBaudRate(settings.baud))
        return Fail(QStringLiteral("cannot set %1 bit/s: %2").arg(settings.baud).arg(m_port.errorString()));
    if (!m_port.setDataBits(QSerialPort::Data8) || !m_port.setParity(QtParity(settings.parity))
        || !m_port.setStopBits(QtStopBits(settings.stopBits)))
        return Fail(QStringLiteral("cannot set %1: %2").arg(settings.Text(), m_port.errorString()));
    return true;
}

bool QtLine::Write(const ByteFrame& frame)
{
    const QByteArray bytes(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
    if (m_port.write(bytes) != bytes.size())
        return Fail(m_port.errorString());
    // Straight to the device, which takes a frame whole as a rule: the
    // wait below, a poll of the port each time, only for what it left.
    m_port.flush();
    while (m_port.bytesToWrite() > 0) {
        if (!m_port.waitForBytesWritten(static_cast<int>(kWriteBound.count())))
            return Fail(m_port.errorString());
    }
    return true;
}

ByteFrame QtLine::Read(TimePoint deadline)
{
    if (m_port.bytesAvailable() > 0)
        return TakeAll();
    // A look for stray bytes before each request: the count the driver
    // holds is a cheaper question than a poll. A device gone shows at the
    // next wait.
    if (MillisecondsUntil(deadline) == 0 && DriverInputCount(m_port) == 0)
        return {};
    // Setting the error string anew costs a translation lookup each read.
    if (m_port.error() != QSerialPort::NoError)
        m_port.clearError();
    if (m_port.waitForReadyRead(MillisecondsUntil(deadline)))
        return TakeAll();
    // The wait ends early only when the device has gone: unplugged (an
    // error) or hung up (Qt reads end of file and reports nothing).
    if (std::chrono::steady_clock::now() < deadline || m_port.error() == QSerialPort::ResourceError) {
        const bool gone = m_port.error() == QSerialPort::ResourceError;
        m_error = gone ? m_port.errorString() : QStringLiteral("the device closed the line");
        m_broken = true;
    }
    return {};
}

void QtLine::DiscardInput()
{
    m_port.clear(QSerialPort::Input);
}

void QtLine::Close()
{
    if (m_port.isOpen())
        m_port.close();
}

QString QtLine::ErrorText() const
{
    return m_error;
}

bool QtLine::Fail(const QString& what)
{
    m_error = what;
    return false;
}

ByteFrame QtLine::TakeAll()
{
    const QByteArray bytes = m_port.readAll();
    return {bytes.begin(), bytes.end()};
}
