#include "serial/QtSerialLibrary.h"

#include "serial/Global.h"
#include "serial/LineCodes.h"
#include "net/GatewayAddress.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSerialPort>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace {

constexpr std::int32_t kFailure = -1;
constexpr int kBusyRetries = 4;
constexpr std::chrono::milliseconds kBusyRetryPause {25};

bool ParityOfMode(std::int32_t mode, QSerialPort::Parity& parity)
{
    switch (mode & LineCode::kParityMask) {
    case LineCode::kParityNone: parity = QSerialPort::NoParity; return true;
    case LineCode::kParityOdd: parity = QSerialPort::OddParity; return true;
    case LineCode::kParityEven: parity = QSerialPort::EvenParity; return true;
    case LineCode::kParityMark: parity = QSerialPort::MarkParity; return true;
    case LineCode::kParitySpace: parity = QSerialPort::SpaceParity; return true;
    default: return false;
    }
}

// Each of the four values the two data bits can hold is a code.
QSerialPort::DataBits DataBitsOfMode(std::int32_t mode)
{
    switch (mode & LineCode::kDataBitsMask) {
    case LineCode::kDataBits5: return QSerialPort::Data5;
    case LineCode::kDataBits6: return QSerialPort::Data6;
    case LineCode::kDataBits7: return QSerialPort::Data7;
    default: return QSerialPort::Data8; // kDataBits8
    }
}

// What a path is before anything opens it: a directory or a FIFO must never
// reach open(), which a FIFO would block; only a character device can be a
// serial line.
OpenFailure CheckDeviceFile(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == EACCES ? OpenFailure::NoPermission : OpenFailure::NoSuchDevice;
    return S_ISCHR(info.st_mode) ? OpenFailure::None : OpenFailure::NotASerialPort;
#else
    Q_UNUSED(path);
    return OpenFailure::None;
#endif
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

// What an open that failed for another reason than a refusal comes to.
OpenFailure FailureOfOpenError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError: return OpenFailure::NoSuchDevice;
    // ENOTTY and the like: a character device that is no terminal.
    case QSerialPort::UnsupportedOperationError: return OpenFailure::NotASerialPort;
    default: return OpenFailure::Other;
    }
}

} // namespace

QtSerialLibrary::QtSerialLibrary() = default;

QtSerialLibrary::QtSerialLibrary(PortMap portMap, std::chrono::milliseconds connectTimeout)
    : m_portMap(std::move(portMap))
    , m_gateways(connectTimeout)
{
}

QtSerialLibrary::~QtSerialLibrary() = default;

QtSerialLibrary::OpenPort* QtSerialLibrary::Live(std::int32_t port)
{
    const auto it = m_ports.find(port);
    return (it != m_ports.end() && it->second.device->isOpen()) ? &it->second : nullptr;
}

const QtSerialLibrary::OpenPort* QtSerialLibrary::Live(std::int32_t port) const
{
    return const_cast<QtSerialLibrary*>(this)->Live(port);
}

bool QtSerialLibrary::IsOpen(std::int32_t port) const
{
    return Live(port) != nullptr || m_gateways.Holds(port);
}

std::int32_t QtSerialLibrary::sio_open(std::int32_t port)
{
    OpenFailure& failure = m_failures[port];
    if (m_ports.count(port) != 0 || m_gateways.Holds(port)) {
        failure = OpenFailure::Busy;
        return kFailure;
    }
    const QString path = m_portMap.DevicePath(port);
    if (IsNetworkPort(path)) {
        failure = m_scans > 0 ? m_gateways.Check(port, path) : m_gateways.Open(port, path);
        return failure == OpenFailure::None ? 0 : kFailure;
    }
    m_gateways.Forget(port);
    std::unique_ptr<QSerialPort> device;
    failure = path.isEmpty() ? OpenFailure::NoSuchDevice : OpenDevice(path, device);
    if (failure != OpenFailure::None)
        return kFailure;

    // Unbounded, Qt would take in a flood faster than the port object reads
    // it, to the last byte of memory.
    device->setReadBufferSize(kReadBufferBytes);
    // Qt keeps a vanished device open and raises ReadError at full speed from
    // the event loop; close it at the first sign instead.
    QSerialPort* raw = device.get();
    QObject::connect(raw, &QSerialPort::errorOccurred, raw, [raw](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError)
            raw->close();
    });

    OpenPort entry;
    entry.device = std::move(device);
    entry.lacksModemLines = PortMap::LacksModemLines(path);
    m_ports.emplace(port, std::move(entry));
    return 0;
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

std::optional<int> DriverInputCount(QSerialPort& port)
{
#ifdef Q_OS_LINUX
    int waiting = 0;
    if (ioctl(static_cast<int>(port.handle()), FIONREAD, &waiting) != 0)
        return std::nullopt;
    return waiting;
#else
    Q_UNUSED(port);
    return std::nullopt;
#endif
}

OpenFailure QtSerialLibrary::OpenDevice(const QString& path, std::unique_ptr<QSerialPort>& device) const
{
    if (const OpenFailure before = CheckDeviceFile(path); before != OpenFailure::None)
        return before;
    // A device that another program has only just let go of can be refused
    // for a moment: Qt removes its lock file after closing the device, and a
    // program that ended holding it counts as alive until it is reaped. So a
    // busy device is tried again briefly before it is called busy.
    for (int attempt = 0;; ++attempt) {
        device = std::make_unique<QSerialPort>(path);
        if (device->open(QIODevice::ReadWrite)) {
            RequestLowLatency(*device);
            return OpenFailure::None;
        }
        const QSerialPort::SerialPortError error = device->error();
        device.reset();
        if (error == QSerialPort::PermissionError) {
            const OpenFailure cause = CauseOfRefusal(path);
            if (cause != OpenFailure::Busy || attempt == kBusyRetries)
                return cause;
            if (m_busyRetryPause)
                m_busyRetryPause();
            else
                std::this_thread::sleep_for(kBusyRetryPause);
            continue;
        }
        return FailureOfOpenError(error);
    }
}


void QtSerialLibrary::SetBusyRetryPause(std::function<void()> pause)
{
    m_busyRetryPause = std::move(pause);
}

OpenFailure QtSerialLibrary::LastOpenFailure(std::int32_t port) const
{
    // A gateway's connect fails after sio_open has returned.
    if (const auto connect = m_gateways.Failure(port))
        return *connect;
    const auto it = m_failures.find(port);
    return it == m_failures.end() ? OpenFailure::None : it->second;
}

std::string QtSerialLibrary::DeviceName(std::int32_t port) const
{
    return m_portMap.DevicePath(port).toStdString();
}

void QtSerialLibrary::BeginPortScan()
{
    ++m_scans;
    m_portMap.HoldSystemList();
}

void QtSerialLibrary::EndPortScan()
{
    m_scans = m_scans > 0 ? m_scans - 1 : 0;
    m_portMap.ReleaseSystemList();
}

std::int32_t QtSerialLibrary::sio_close(std::int32_t port)
{
    if (m_gateways.Holds(port)) {
        m_gateways.Close(port);
        return 0;
    }
    const auto it = m_ports.find(port);
    if (it == m_ports.end())
        return kFailure;
    it->second.device->close();
    m_ports.erase(it);
    return 0;
}

std::int32_t QtSerialLibrary::sio_ioctl(std::int32_t port, std::int32_t baud, std::int32_t mode)
{
    // The bus's line mode is the gateway's own setting: any is taken.
    if (m_gateways.Holds(port)) {
        m_gateways.SetRate(port, Global::BaudRateOfCode(baud));
        return 0;
    }
    OpenPort* open = Live(port);
    const std::int32_t rate = Global::BaudRateOfCode(baud);
    QSerialPort::Parity parity = QSerialPort::NoParity;
    if (!open)
        return kFailure;

    QSerialPort& device = *open->device;
    const QSerialPort::DataBits dataBits = DataBitsOfMode(mode);
    const auto stopBits =
        (mode & LineCode::kStopBitsMask) == LineCode::kTwoStopBits ? QSerialPort::TwoStop : QSerialPort::OneStop;
    const bool ok = rate > 0 && ParityOfMode(mode, parity) && device.setBaudRate(rate) && device.setDataBits(dataBits)
        && device.setParity(parity) && device.setStopBits(stopBits);
    // A pty refuses parity and 7 data bits, an adapter some rates.
    if (!ok)
        m_failures[port] = OpenFailure::Unsupported;
    return ok ? 0 : kFailure;
}

std::int32_t QtSerialLibrary::sio_flowctrl(std::int32_t port, std::int32_t mode)
{
    if (m_gateways.Holds(port))
        return 0;
    OpenPort* open = Live(port);
    if (!open)
        return kFailure;
    const bool hardware = (mode & LineCode::kFlowHardware) != 0;
    const bool software = (mode & LineCode::kFlowSoftware) != 0;
    // Qt offers one kind of flow control at a time.
    if (hardware && software)
        return kFailure;
    const auto flow = hardware ? QSerialPort::HardwareControl
        : software             ? QSerialPort::SoftwareControl
                               : QSerialPort::NoFlowControl;
    return open->device->setFlowControl(flow) ? 0 : kFailure;
}

std::int32_t QtSerialLibrary::SetModemLine(std::int32_t port, std::int32_t mode, bool (QSerialPort::*setter)(bool))
{
    // A gateway has no modem lines to set, which is no fault.
    if (m_gateways.Holds(port))
        return 0;
    OpenPort* open = Live(port);
    if (!open)
        return kFailure;
    if ((open->device.get()->*setter)(mode != 0))
        return 0;
    return open->lacksModemLines ? 0 : kFailure;
}

std::int32_t QtSerialLibrary::sio_DTR(std::int32_t port, std::int32_t mode)
{
    return SetModemLine(port, mode, &QSerialPort::setDataTerminalReady);
}

std::int32_t QtSerialLibrary::sio_RTS(std::int32_t port, std::int32_t mode)
{
    return SetModemLine(port, mode, &QSerialPort::setRequestToSend);
}

std::int32_t QtSerialLibrary::sio_read(std::int32_t port, char* buf, std::int32_t length)
{
    if (m_gateways.Holds(port))
        return m_gateways.Read(port, buf, length);
    const auto it = m_ports.find(port);
    if (it == m_ports.end())
        return 0;
    QSerialPort& device = *it->second.device;
    // Opened here and closed behind our back: the device has gone.
    if (!device.isOpen())
        return kFailure;
    if (length <= 0)
        return 0;

    // Qt's read returns only what the event loop has pulled in; pull what the
    // operating system holds right now, without waiting for more.
    while (device.isOpen() && device.bytesAvailable() < length && device.waitForReadyRead(0)) {
    }
    if (!device.isOpen())
        return kFailure;

    const qint64 count = device.read(buf, length);
    if (count < 0) {
        device.close();
        return kFailure;
    }
    return static_cast<std::int32_t>(count);
}

std::int32_t QtSerialLibrary::sio_write(std::int32_t port, const char* buf, std::int32_t length)
{
    if (m_gateways.Holds(port))
        return m_gateways.Write(port, buf, length);
    OpenPort* open = Live(port);
    if (!open || length < 0)
        return kFailure;
    QSerialPort& device = *open->device;

    const qint64 queuedBefore = device.bytesToWrite();
    if (device.write(buf, length) != length)
        return kFailure;

    const QDeadlineTimer deadline(std::max(open->writeTimeoutMs, 0));
    while (device.isOpen() && device.bytesToWrite() > queuedBefore && !deadline.hasExpired()) {
        if (!device.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            break;
    }
    // What is still queued after the timeout goes out later from the event
    // loop, as from a driver's output queue.
    const qint64 unsent = std::clamp<qint64>(device.bytesToWrite() - queuedBefore, 0, length);
    return static_cast<std::int32_t>(length - unsent);
}

std::int32_t QtSerialLibrary::sio_getbaud(std::int32_t port)
{
    if (m_gateways.Holds(port))
        return m_gateways.Rate(port);
    const OpenPort* open = Live(port);
    return open ? static_cast<std::int32_t>(open->device->baudRate()) : kFailure;
}

std::int32_t QtSerialLibrary::sio_GetWriteTimeouts(std::int32_t port, std::int32_t& timeoutMs)
{
    if (m_gateways.Holds(port)) {
        timeoutMs = m_gateways.WriteTimeout(port);
        return 0;
    }
    const OpenPort* open = Live(port);
    if (!open)
        return kFailure;
    timeoutMs = open->writeTimeoutMs;
    return 0;
}

std::int32_t QtSerialLibrary::sio_SetWriteTimeouts(std::int32_t port, std::int32_t timeoutMs)
{
    if (m_gateways.Holds(port)) {
        m_gateways.SetWriteTimeout(port, timeoutMs);
        return 0;
    }
    OpenPort* open = Live(port);
    if (!open)
        return kFailure;
    open->writeTimeoutMs = timeoutMs;
    return 0;
}
