#include "line/SerialTransport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>

#include <algorithm>
#include <thread>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

struct SerialTransport::Device {
    QSerialPort port;
};

namespace {

using namespace std::chrono_literals;

constexpr int kBusyRetries = 4;
constexpr auto kBusyRetryPause = 25ms;

QSerialPort::Parity QtParity(SerialTransport::CharacterFormat::Parity parity)
{
    using P = SerialTransport::CharacterFormat::Parity;
    switch (parity) {
    case P::None: return QSerialPort::NoParity;
    case P::Odd: return QSerialPort::OddParity;
    case P::Even: return QSerialPort::EvenParity;
    case P::Mark: return QSerialPort::MarkParity;
    case P::Space: return QSerialPort::SpaceParity;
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

QSerialPort::DataBits QtDataBits(int dataBits)
{
    switch (dataBits) {
    case 5: return QSerialPort::Data5;
    case 6: return QSerialPort::Data6;
    case 7: return QSerialPort::Data7;
    default: return QSerialPort::Data8;
    }
}

struct Cause {
    OpenFailure failure;
    QString text;
};

#ifdef Q_OS_UNIX
QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
#endif

// What a path is before anything opens it: a directory or a FIFO must never
// reach open(), which a FIFO would block; only a character device can be a
// serial line.
Cause CheckDeviceFile(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        const int error = errno;
        return {error == EACCES ? OpenFailure::NoPermission : OpenFailure::NoSuchDevice, SystemText(error)};
    }
    if (!S_ISCHR(info.st_mode))
        return {OpenFailure::NotASerialPort, QStringLiteral("not a serial port")};
#else
    Q_UNUSED(path);
#endif
    return {OpenFailure::None, {}};
}

// Qt reports a refused open and a busy device alike as PermissionError; the
// file's own access rights tell them apart.
OpenFailure CauseOfRefusal(const QString& path)
{
#ifdef Q_OS_UNIX
    if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0 && errno == EACCES)
        return OpenFailure::NoPermission;
    return OpenFailure::Busy;
#else
    Q_UNUSED(path);
    return OpenFailure::NoPermission;
#endif
}

Cause CauseOfOpenError(const QSerialPort& port, const QString& path)
{
    switch (port.error()) {
    case QSerialPort::PermissionError:
        if (CauseOfRefusal(path) == OpenFailure::Busy)
            return {OpenFailure::Busy, QStringLiteral("busy: another program holds the device")};
        return {OpenFailure::NoPermission, port.errorString()};
    case QSerialPort::DeviceNotFoundError: return {OpenFailure::NoSuchDevice, port.errorString()};
    // ENOTTY and the like: a character device that is no terminal.
    case QSerialPort::UnsupportedOperationError: return {OpenFailure::NotASerialPort, QStringLiteral("not a serial port")};
    default: return {OpenFailure::Other, port.errorString()};
    }
}

bool RequestLowLatency(QSerialPort& port)
{
#ifdef Q_OS_LINUX
    const int fd = static_cast<int>(port.handle());
    serial_struct serial {};
    if (fd < 0 || ioctl(fd, TIOCGSERIAL, &serial) != 0)
        return false;
    serial.flags |= ASYNC_LOW_LATENCY;
    return ioctl(fd, TIOCSSERIAL, &serial) == 0;
#else
    Q_UNUSED(port);
    return false;
#endif
}

// Whether a port whose read failed is still there. Its read notice is handed
// out a turn of the event loop after the device was seen readable; bytes
// taken meanwhile (a look out of turn) leave that read with nothing, which Qt
// reports as ReadError. Such a device has nothing to read and no hang-up to
// show; one gone hangs up, and one readable whose read failed is failing.
bool DeviceStillThere(const QSerialPort& port)
{
#ifdef Q_OS_UNIX
    pollfd device {static_cast<int>(port.handle()), POLLIN, 0};
    return device.fd >= 0 && ::poll(&device, 1, 0) == 0;
#else
    Q_UNUSED(port);
    return false;
#endif
}

} // namespace

SerialTransport::SerialTransport() = default;

SerialTransport::~SerialTransport()
{
    Close();
}

OpenFailure SerialTransport::Open(const QString& path)
{
    Close();
    ClearFailure();
    m_lost = false;
    m_lowLatency = false;
    if (path.isEmpty())
        return Fail(OpenFailure::NoSuchDevice, QStringLiteral("no device"));
    if (const Cause before = CheckDeviceFile(path); before.failure != OpenFailure::None)
        return Fail(before.failure, before.text);
    if (const OpenFailure cause = OpenDevice(path); cause != OpenFailure::None)
        return cause;

    QSerialPort& port = m_device->port;
    m_lowLatency = RequestLowLatency(port);
    m_lacksModemLines = LacksModemLines(path);
    // Unbounded, Qt would take in a flood faster than it is taken, to the
    // last byte of memory.
    port.setReadBufferSize(kReadBufferBytes);
    // Qt keeps a vanished device open and raises ReadError at full speed from
    // the event loop; close it at the first sign instead.
    connect(&port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::ReadError && DeviceStillThere(m_device->port)) {
            m_device->port.clearError();
            return;
        }
        if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError)
            GoneUnder(error == QSerialPort::ResourceError ? m_device->port.errorString()
                                                          : QStringLiteral("the device closed the line"));
    });
    connect(&port, &QSerialPort::readyRead, this, &Transport::Arrived);
    return OpenFailure::None;
}

OpenFailure SerialTransport::OpenDevice(const QString& path)
{
    // A device that another program has only just let go of can be refused
    // for a moment: Qt removes its lock file after closing the device, and a
    // program that ended holding it counts as alive until it is reaped.
    for (int attempt = 0;; ++attempt) {
        m_device = std::make_unique<Device>();
        m_device->port.setPortName(path);
        if (m_device->port.open(QIODevice::ReadWrite))
            return OpenFailure::None;
        const Cause cause = CauseOfOpenError(m_device->port, path);
        m_device.reset();
        if (cause.failure != OpenFailure::Busy || attempt == kBusyRetries)
            return Fail(cause.failure, cause.text);
        if (m_busyRetryPause)
            m_busyRetryPause();
        else
            std::this_thread::sleep_for(kBusyRetryPause);
    }
}

void SerialTransport::GoneUnder(const QString& text)
{
    if (!m_device || !m_device->port.isOpen())
        return;
    m_device->port.close();
    m_lost = true;
    SetError(text);
    emit Lost();
}

bool SerialTransport::ConfigureFailed(const QString& text)
{
    Fail(OpenFailure::Unsupported, text);
    return false;
}

bool SerialTransport::Configure(const LineSettings& settings)
{
    if (!IsOpen())
        return false;
#if !defined(Q_OS_WIN)
    // Qt sets one stop bit when asked for 1.5 where termios has no such
    // setting; a line that is not what it claims would talk past the unit.
    if (settings.stopBits == StopBits::OneAndHalf)
        return ConfigureFailed(QStringLiteral("cannot set %1: no 1.5 stop bits on this system").arg(settings.Text()));
#endif
    QSerialPort& port = m_device->port;
    if (!port.setBaudRate(settings.baud))
        return ConfigureFailed(QStringLiteral("cannot set %1 bit/s: %2").arg(settings.baud).arg(port.errorString()));
    static constexpr CharacterFormat::Parity kParities[] = {CharacterFormat::Parity::None, CharacterFormat::Parity::Odd,
                                                            CharacterFormat::Parity::Even};
    if (!port.setDataBits(QSerialPort::Data8) || !port.setParity(QtParity(kParities[static_cast<int>(settings.parity)]))
        || !port.setStopBits(QtStopBits(settings.stopBits)))
        return ConfigureFailed(QStringLiteral("cannot set %1: %2").arg(settings.Text(), port.errorString()));
    return true;
}

bool SerialTransport::SetFormat(std::int32_t baud, const CharacterFormat& format)
{
    if (!IsOpen())
        return false;
    QSerialPort& port = m_device->port;
    const bool ok = baud > 0 && port.setBaudRate(baud) && port.setDataBits(QtDataBits(format.dataBits))
        && port.setParity(QtParity(format.parity))
        && port.setStopBits(format.twoStopBits ? QSerialPort::TwoStop : QSerialPort::OneStop);
    // A pty refuses parity and 7 data bits, an adapter some rates.
    return ok || ConfigureFailed(port.errorString());
}

bool SerialTransport::SetFlow(Flow flow)
{
    static constexpr QSerialPort::FlowControl kFlows[] = {QSerialPort::NoFlowControl, QSerialPort::HardwareControl,
                                                          QSerialPort::SoftwareControl};
    return IsOpen() && m_device->port.setFlowControl(kFlows[static_cast<int>(flow)]);
}

bool SerialTransport::SetDataTerminalReady(bool on)
{
    return IsOpen() && (m_device->port.setDataTerminalReady(on) || m_lacksModemLines);
}

bool SerialTransport::SetRequestToSend(bool on)
{
    return IsOpen() && (m_device->port.setRequestToSend(on) || m_lacksModemLines);
}

std::int32_t SerialTransport::Rate() const
{
    return IsOpen() ? static_cast<std::int32_t>(m_device->port.baudRate()) : 0;
}

void SerialTransport::PrepareForExchanges()
{
    if (!IsOpen())
        return;
    SetFlow(Flow::None);
    // As the console opens a port; a pseudo-terminal has no modem lines.
    if (!m_lacksModemLines) {
        m_device->port.setDataTerminalReady(true);
        m_device->port.setRequestToSend(true);
    }
    // Bytes left from an earlier user of the device are no reply of ours.
    m_device->port.clear(QSerialPort::Input);
    m_device->port.clearError();
}

std::int64_t SerialTransport::Write(const ByteFrame& frame, std::chrono::milliseconds bound)
{
    m_pulled = false;
    if (!IsOpen())
        return -1;
    QSerialPort& port = m_device->port;
    const qint64 length = static_cast<qint64>(frame.size());
    const qint64 queuedBefore = port.bytesToWrite();
    if (port.write(reinterpret_cast<const char*>(frame.data()), length) != length) {
        SetError(port.errorString());
        return -1;
    }
    // Straight to the device, which takes a frame whole as a rule: the
    // wait below, a poll of the port each time, only for what it left.
    port.flush();
    const QDeadlineTimer deadline(std::max(bound, std::chrono::milliseconds::zero()));
    while (port.isOpen() && port.bytesToWrite() > queuedBefore && !deadline.hasExpired()) {
        if (!port.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            break;
    }
    if (!port.isOpen())
        return -1;
    // What is still queued after the bound goes out later from the event
    // loop, as from a driver's output queue.
    const qint64 unsent = std::clamp<qint64>(port.bytesToWrite() - queuedBefore, 0, length);
    if (unsent > 0)
        SetError(port.errorString());
    return length - unsent;
}

ByteFrame SerialTransport::Take(std::size_t most)
{
    if (!IsOpen() || most == 0)
        return {};
    QSerialPort& port = m_device->port;
    const auto wanted = static_cast<qint64>(std::min<std::size_t>(most, std::numeric_limits<qint32>::max()));
    // Qt's read returns only what the event loop has pulled in; pull what the
    // operating system holds right now, without waiting for more. A wait
    // that has just read the device dry leaves nothing to pull.
    if (!std::exchange(m_pulled, false)) {
        while (port.isOpen() && port.bytesAvailable() < wanted && port.waitForReadyRead(0)) {
        }
    }
    if (!port.isOpen())
        return {};
    ByteFrame bytes(static_cast<std::size_t>(std::min(port.bytesAvailable(), wanted)));
    const qint64 count = port.read(reinterpret_cast<char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    if (count < 0) {
        GoneUnder(port.errorString());
        return {};
    }
    bytes.resize(static_cast<std::size_t>(count));
    return bytes;
}

Transport::Waited SerialTransport::WaitForBytes(TimePoint deadline)
{
    if (!IsOpen())
        return Waited::Lost;
    QSerialPort& port = m_device->port;
    if (port.bytesAvailable() > 0)
        return Waited::Arrived;
#ifdef Q_OS_LINUX
    // A look for stray bytes before each request: the count the driver
    // holds is a cheaper question than a poll. A device gone shows at the
    // next wait.
    int waiting = 0;
    if (MillisecondsUntil(deadline) == 0 && ::ioctl(static_cast<int>(port.handle()), FIONREAD, &waiting) == 0 &&
        waiting == 0)
        return Waited::Deadline;
#endif
    // Setting the error string anew costs a translation lookup each read.
    if (port.error() != QSerialPort::NoError)
        port.clearError();
    if (port.waitForReadyRead(MillisecondsUntil(deadline))) {
        // Qt reads far more than a frame at once: what the driver held is in.
        m_pulled = true;
        return Waited::Arrived;
    }
    if (!IsOpen())
        return Waited::Lost;
    // The wait ends early only when the device has gone: unplugged (an
    // error) or hung up (Qt reads end of file and reports nothing).
    const bool unplugged = port.error() == QSerialPort::ResourceError;
    if (std::chrono::steady_clock::now() < deadline || unplugged) {
        GoneUnder(unplugged ? port.errorString() : QStringLiteral("the device closed the line"));
        return Waited::Lost;
    }
    return Waited::Deadline;
}

void SerialTransport::Discard()
{
    m_pulled = false;
    if (IsOpen())
        m_device->port.clear(QSerialPort::Input);
}

void SerialTransport::Close()
{
    m_pulled = false;
    if (!m_device)
        return;
    // Quiet first: the port's last signals find the transport closed.
    m_device->port.disconnect(this);
    if (m_device->port.isOpen())
        m_device->port.close();
    m_device.reset();
}

bool SerialTransport::IsOpen() const
{
    return m_device && m_device->port.isOpen();
}

void SerialTransport::SetBusyRetryPause(std::function<void()> pause)
{
    m_busyRetryPause = std::move(pause);
}

bool SerialTransport::LacksModemLines(const QString& devicePath)
{
#if defined(Q_OS_LINUX)
    const QString canonical = QFileInfo(devicePath).canonicalFilePath();
    return canonical.startsWith(QLatin1String("/dev/pts/"));
#elif defined(Q_OS_MACOS)
    // BSD pseudo-terminal slaves: /dev/ttys000 and up.
    const QString canonical = QFileInfo(devicePath).canonicalFilePath();
    return canonical.startsWith(QLatin1String("/dev/ttys"));
#else
    Q_UNUSED(devicePath);
    return false;
#endif
}
