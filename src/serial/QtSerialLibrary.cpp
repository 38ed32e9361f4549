/*
 * Keeps open lines in a map by port number and passes each sio_ call to the line behind its
 * number. sio_open adds an entry only when the line's Open reports no failure, and sio_close
 * erases it; the calls between look the entry up afresh. A null serial pointer marks a gateway,
 * whose line settings are accepted without touching its transport. Failure causes also go into
 * m_failures, which outlives the entries, so a message can still be made after a close.
 */
#include "serial/QtSerialLibrary.h"

#include "serial/Global.h"
#include "serial/LineCodes.h"
#include "net/GatewayAddress.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

constexpr std::int32_t kFailure = -1;

using CharacterFormat = SerialTransport::CharacterFormat;

// A masked value that is none of the five codes gives nullopt, so that sio_ioctl can refuse it
// instead of taking it for no parity.
std::optional<CharacterFormat::Parity> ParityOfMode(std::int32_t mode)
{
    switch (mode & LineCode::kParityMask) {
    case LineCode::kParityNone: return CharacterFormat::Parity::None;
    case LineCode::kParityOdd: return CharacterFormat::Parity::Odd;
    case LineCode::kParityEven: return CharacterFormat::Parity::Even;
    case LineCode::kParityMark: return CharacterFormat::Parity::Mark;
    case LineCode::kParitySpace: return CharacterFormat::Parity::Space;
    default: return std::nullopt;
    }
}

// Each of the four values the two data bits can hold is a code.
int DataBitsOfMode(std::int32_t mode)
{
    switch (mode & LineCode::kDataBitsMask) {
    case LineCode::kDataBits5: return 5;
    case LineCode::kDataBits6: return 6;
    case LineCode::kDataBits7: return 7;
    default: return 8; // kDataBits8
    }
}

} // namespace

QtSerialLibrary::QtSerialLibrary() = default;

QtSerialLibrary::QtSerialLibrary(PortMap portMap, std::chrono::milliseconds connectTimeout)
    : m_portMap(std::move(portMap))
    , m_connectTimeout(connectTimeout)
{
}

QtSerialLibrary::~QtSerialLibrary() = default;

// The pointer leads into a map node: opening or closing other ports leaves it valid, erasing this
// port's entry does not.
QtSerialLibrary::OpenPort* QtSerialLibrary::Held(std::int32_t port)
{
    const auto it = m_ports.find(port);
    return it == m_ports.end() ? nullptr : &it->second;
}

const QtSerialLibrary::OpenPort* QtSerialLibrary::Held(std::int32_t port) const
{
    // The shared lookup finds and never inserts, so casting const away changes nothing here.
    return const_cast<QtSerialLibrary*>(this)->Held(port);
}

// Null stands for an unopened number, a gateway and a lost device alike, so callers that answer a
// gateway differently test for it first.
SerialTransport* QtSerialLibrary::LiveSerial(std::int32_t port)
{
    OpenPort* open = Held(port);
    return (open != nullptr && open->serial != nullptr && open->serial->IsOpen()) ? open->serial : nullptr;
}

bool QtSerialLibrary::IsOpen(std::int32_t port) const
{
    const OpenPort* open = Held(port);
    return open != nullptr && (open->serial == nullptr || open->serial->IsOpen());
}

std::int32_t QtSerialLibrary::sio_open(std::int32_t port)
{
    // Made on first use; each way out of sio_open writes its outcome through this reference, so a
    // success clears an older cause.
    OpenFailure& failure = m_failures[port];
    if (m_ports.count(port) != 0) {
        failure = OpenFailure::Busy;
        return kFailure;
    }
    const QString path = m_portMap.DevicePath(port);
    const bool gateway = IsNetworkPort(path);
    // In a scan a gateway gets no entry even when 0 is returned: the sio_close that follows finds
    // nothing and returns -1, and reading or writing needs a real open after the scan.
    if (gateway && m_scans > 0) {
        failure = GatewayTransport::Check(path);
        return failure == OpenFailure::None ? 0 : kFailure;
    }
    OpenPort entry;
    if (gateway) {
        entry.line = std::make_unique<GatewayTransport>(m_connectTimeout);
    } else {
        auto serial = std::make_unique<SerialTransport>();
        serial->SetBusyRetryPause(m_busyRetryPause);
        // The raw pointer is taken before the move; it stays valid because only ownership passes
        // to entry.line, not the object.
        entry.serial = serial.get();
        entry.line = std::move(serial);
    }
    failure = entry.line->Open(path);
    if (failure != OpenFailure::None)
        return kFailure;
    m_ports.emplace(port, std::move(entry));
    return 0;
}

// Handed to a serial line when sio_open creates it, so it must be set before the open it is to
// govern.
void QtSerialLibrary::SetBusyRetryPause(std::function<void()> pause)
{
    m_busyRetryPause = std::move(pause);
}

OpenFailure QtSerialLibrary::LastOpenFailure(std::int32_t port) const
{
    // A gateway's connect and a port's set-up fail after sio_open has returned.
    if (const OpenPort* open = Held(port); open != nullptr && open->line->Failure() != OpenFailure::None)
        return open->line->Failure();
    // Reached when the line itself reports no failure or the port is closed; a number never tried
    // gives None.
    const auto it = m_failures.find(port);
    return it == m_failures.end() ? OpenFailure::None : it->second;
}

std::string QtSerialLibrary::DeviceName(std::int32_t port) const
{
    return m_portMap.DevicePath(port).toStdString();
}

bool QtSerialLibrary::NotifyArrivals(std::int32_t port, QObject* context, const std::function<void()>& arrived)
{
    OpenPort* open = Held(port);
    if (open == nullptr || context == nullptr || !arrived)
        return false;
    // The connections go with the transport when the port is closed.
    QObject::connect(open->line.get(), &Transport::Arrived, context, arrived);
    // A loss calls the same function: the read it prompts returns -1 once nothing is left, which
    // tells the caller.
    QObject::connect(open->line.get(), &Transport::Lost, context, arrived);
    return true;
}

void QtSerialLibrary::BeginPortScan()
{
    // A count, not a flag, so that the end of an inner scan leaves the outer one in force.
    ++m_scans;
    m_portMap.HoldSystemList();
}

void QtSerialLibrary::EndPortScan()
{
    // Held at 0 for an unmatched end: from -1 the next BeginPortScan would only reach 0, and its
    // probes would connect to gateways.
    m_scans = m_scans > 0 ? m_scans - 1 : 0;
    m_portMap.ReleaseSystemList();
}

std::int32_t QtSerialLibrary::sio_close(std::int32_t port)
{
    // Closing a number that is not open leaves its recorded cause alone, so a close after a failed
    // sio_open loses nothing.
    const auto it = m_ports.find(port);
    if (it == m_ports.end())
        return kFailure;
    // The cause outlives the close, for the message that follows it.
    if (const OpenFailure cause = it->second.line->Failure(); cause != OpenFailure::None)
        m_failures[port] = cause;
    it->second.line->Close();
    m_ports.erase(it);
    return 0;
}

std::int32_t QtSerialLibrary::sio_ioctl(std::int32_t port, std::int32_t baud, std::int32_t mode)
{
    OpenPort* open = Held(port);
    const std::int32_t rate = Global::BaudRateOfCode(baud);
    // The bus's line mode is the gateway's own setting: any is taken.
    if (open != nullptr && open->serial == nullptr) {
        // Kept only for sio_getbaud to return.
        open->rate = rate;
        return 0;
    }
    SerialTransport* serial = LiveSerial(port);
    if (serial == nullptr)
        return kFailure;
    const auto parity = ParityOfMode(mode);
    // None merely fills the field for an unknown parity; the test below stops before SetFormat in
    // that case.
    const CharacterFormat format {DataBitsOfMode(mode), parity.value_or(CharacterFormat::Parity::None),
                                  (mode & LineCode::kStopBitsMask) == LineCode::kTwoStopBits};
    // An unknown rate or parity code is refused as the device would refuse it.
    const bool ok = rate > 0 && parity && serial->SetFormat(rate, format);
    // Replaces the None left by sio_open, so LastOpenFailure can explain a set-up that failed on
    // an opened port.
    if (!ok)
        m_failures[port] = OpenFailure::Unsupported;
    return ok ? 0 : kFailure;
}

std::int32_t QtSerialLibrary::sio_flowctrl(std::int32_t port, std::int32_t mode)
{
    const OpenPort* open = Held(port);
    if (open != nullptr && open->serial == nullptr)
        return 0;
    SerialTransport* serial = LiveSerial(port);
    if (serial == nullptr)
        return kFailure;
    // Both bits together are refused before the port is touched; neither bit selects Flow::None.
    const bool hardware = (mode & LineCode::kFlowHardware) != 0;
    const bool software = (mode & LineCode::kFlowSoftware) != 0;
    // Qt offers one kind of flow control at a time.
    if (hardware && software)
        return kFailure;
    using Flow = SerialTransport::Flow;
    return serial->SetFlow(hardware ? Flow::Hardware : software ? Flow::Software : Flow::None) ? 0 : kFailure;
}

std::int32_t QtSerialLibrary::SetModemLine(std::int32_t port, std::int32_t mode, bool (SerialTransport::*setter)(bool))
{
    // A gateway has no modem lines to set, which is no fault.
    const OpenPort* open = Held(port);
    if (open != nullptr && open->serial == nullptr)
        return 0;
    // Any nonzero mode passes true to the setter.
    SerialTransport* serial = LiveSerial(port);
    return serial != nullptr && (serial->*setter)(mode != 0) ? 0 : kFailure;
}

std::int32_t QtSerialLibrary::sio_DTR(std::int32_t port, std::int32_t mode)
{
    return SetModemLine(port, mode, &SerialTransport::SetDataTerminalReady);
}

std::int32_t QtSerialLibrary::sio_RTS(std::int32_t port, std::int32_t mode)
{
    return SetModemLine(port, mode, &SerialTransport::SetRequestToSend);
}

std::int32_t QtSerialLibrary::sio_read(std::int32_t port, char* buf, std::int32_t length)
{
    // An unopened number reads 0, since -1 would report a lost device. A lost serial port gives -1
    // at once, while a gateway first hands out what Take still returns.
    OpenPort* open = Held(port);
    if (open == nullptr)
        return 0;
    // Opened here and gone behind our back: the device or connection has gone.
    if (open->serial != nullptr && !open->line->IsOpen())
        return kFailure;
    if (length <= 0)
        return 0;
    // The length check has to come first: a negative length would turn into a huge std::size_t.
    const ByteFrame bytes = open->line->Take(static_cast<std::size_t>(length));
    // What came before a loss is read out before it.
    if (bytes.empty())
        return open->line->IsOpen() ? 0 : kFailure;
    std::copy(bytes.begin(), bytes.end(), buf);
    return static_cast<std::int32_t>(bytes.size());
}

std::int32_t QtSerialLibrary::sio_write(std::int32_t port, const char* buf, std::int32_t length)
{
    // A negative length is refused because it would put the end of the byte range before its
    // start.
    OpenPort* open = Held(port);
    if (open == nullptr || !open->line->IsOpen() || length < 0)
        return kFailure;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buf);
    // The wait is the port's current timeout. cComm::SendData sets it just before: at 9600 bit/s a
    // bit takes about 0.1 ms, raised to 1, times 512 gives 512 ms.
    const std::int64_t sent =
        open->line->Write(ByteFrame(bytes, bytes + length), std::chrono::milliseconds(open->writeTimeoutMs));
    return static_cast<std::int32_t>(sent);
}

std::int32_t QtSerialLibrary::sio_getbaud(std::int32_t port)
{
    const OpenPort* open = Held(port);
    if (open != nullptr && open->serial == nullptr)
        return open->rate;
    const SerialTransport* serial = LiveSerial(port);
    return serial != nullptr ? serial->Rate() : kFailure;
}

std::int32_t QtSerialLibrary::sio_GetWriteTimeouts(std::int32_t port, std::int32_t& timeoutMs)
{
    // On failure timeoutMs keeps the value the caller gave it.
    const OpenPort* open = Held(port);
    if (open == nullptr || !IsOpen(port))
        return kFailure;
    timeoutMs = open->writeTimeoutMs;
    return 0;
}

std::int32_t QtSerialLibrary::sio_SetWriteTimeouts(std::int32_t port, std::int32_t timeoutMs)
{
    OpenPort* open = Held(port);
    if (open == nullptr || !IsOpen(port))
        return kFailure;
    // Used from the next sio_write on, and gone with the entry at sio_close: a reopened port
    // starts again at kDefaultWriteTimeoutMs.
    open->writeTimeoutMs = timeoutMs;
    return 0;
}
