#include "serial/cComm.h"

#include "serial/Global.h"
#include "serial/LineCodes.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// std::nearbyint under the default rounding mode rounds halves to even.
std::int32_t RoundHalfEven(double value)
{
    return static_cast<std::int32_t>(std::nearbyint(value));
}

// One scan of port numbers, begun and ended on the library whatever way the
// probing loop is left.
class PortScan {
public:
    explicit PortScan(SerialLibrary& library) : m_library(library) { m_library.BeginPortScan(); }
    ~PortScan() { m_library.EndPortScan(); }
    PortScan(const PortScan&) = delete;
    PortScan& operator=(const PortScan&) = delete;

private:
    SerialLibrary& m_library;
};

} // namespace

cComm::cComm(SerialLibrary& library, TickSource& ticks, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_ticks(ticks)
    , m_ReadChunk(kReadChunkSize, 0)
    , m_RecvBuffer(kRecvBufferSize, 0)
{
    Global::InitLineTables();
}

cComm::~cComm()
{
    if (m_oTimer)
        m_oTimer->stop();
    CloseComm();
}

void cComm::InitObject(QTimer* oFrmTimer)
{
    if (m_oTimer)
        disconnect(m_oTimer, nullptr, this, nullptr);
    m_oTimer = oFrmTimer;
    if (!m_oTimer)
        return;
    m_oTimer->stop();
    m_oTimer->setInterval(kPollInterval);
    connect(m_oTimer, &QTimer::timeout, this, &cComm::PollTick, Qt::UniqueConnection);
}

std::int32_t cComm::GetComPortList(std::vector<std::int32_t>& outComPortList)
{
    constexpr std::int32_t kPortNumbers = 100;
    outComPortList.assign(kPortNumbers, 0);
    std::int32_t found = 0;
    m_refused.clear();
    const PortScan scan(m_library);
    for (std::int32_t port = 1; port <= kPortNumbers; ++port) {
        if (m_library.sio_open(port) == 0) {
            outComPortList[found++] = port;
        } else if (const OpenFailure cause = m_library.LastOpenFailure(port);
                   cause == OpenFailure::NoPermission || cause == OpenFailure::Busy ||
                   cause == OpenFailure::BadAddress) {
            m_refused.push_back({port, cause, m_library.DeviceName(port)});
        }
        m_library.sio_close(port);
    }
    return found;
}

std::int32_t cComm::OpenComm(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit, std::int32_t Parity)
{
    if (m_PortOpen)
        return 2;

    m_PortNo = ComPort;
    m_BaudCode = static_cast<std::int16_t>(Global::BaudCodeOf(Baudrate));
    m_DataBitsCode = LineCode::kDataBits8;

    if (StopBit == 0)
        m_StopBitsCode = LineCode::kOneStopBit;
    else if (StopBit == 1)
        m_StopBitsCode = LineCode::kTwoStopBits;

    // The index order is that of the window's parity list (none, odd, even),
    // not the order of ParityNames.
    if (Parity == 0)
        m_ParityCode = LineCode::kParityNone;
    else if (Parity == 1)
        m_ParityCode = LineCode::kParityOdd;
    else if (Parity == 2)
        m_ParityCode = LineCode::kParityEven;

    if (m_BaudCode == -1)
        return 3;

    if (m_oTimer)
        m_oTimer->stop();

    if (m_library.sio_open(m_PortNo) != 0) {
        m_library.sio_close(m_PortNo);
        return 1;
    }
    if (!ApplyLineSettings()) {
        m_library.sio_close(m_PortNo);
        return 1;
    }

    m_PortOpen = true;
    m_LostReported = false;
    m_readsOnArrival = m_library.NotifyArrivals(m_PortNo, this, [this] { Arrival(); });
    if (m_oTimer)
        m_oTimer->start();
    return 0;
}

std::int32_t cComm::ChangeRate(std::int32_t Baudrate)
{
    const auto code = static_cast<std::int16_t>(Global::BaudCodeOf(Baudrate));
    if (code == -1)
        return 3;
    if (!m_PortOpen)
        return 1;
    m_BaudCode = code;
    return ApplyLineSettings() ? 0 : 1;
}

bool cComm::ApplyLineSettings()
{
    const std::int32_t mode = m_ParityCode | m_DataBitsCode | m_StopBitsCode;
    if (m_library.sio_ioctl(m_PortNo, m_BaudCode, mode) != 0)
        return false;

    const std::int32_t flow = (m_HwFlow == 1 ? LineCode::kFlowHardware : LineCode::kFlowNone) |
        (m_SwFlow == 1 ? LineCode::kFlowSoftware : LineCode::kFlowNone);
    if (m_library.sio_flowctrl(m_PortNo, flow) != 0)
        return false;
    if (m_library.sio_DTR(m_PortNo, m_DtrState) != 0)
        return false;
    if (m_HwFlow == 0 && m_library.sio_RTS(m_PortNo, m_RtsState) != 0)
        return false;

    std::int32_t timeout = std::max(RoundHalfEven(BitTimeMs()), 1) * 3;
    timeout = std::max(timeout, 100);
    m_library.sio_SetWriteTimeouts(m_PortNo, timeout);
    return true;
}

double cComm::BitTimeMs()
{
    // A library that cannot tell the rate must not lead to a division by
    // zero; the rate of the line code in force is the best guess left.
    std::int32_t rate = m_library.sio_getbaud(m_PortNo);
    if (rate <= 0)
        rate = Global::BaudRateOfCode(m_BaudCode);
    return rate > 0 ? 1000.0 / rate : 0.0;
}

bool cComm::SendData(const ByteFrame& arrData)
{
    std::int32_t old = 0;
    m_library.sio_GetWriteTimeouts(m_PortNo, old);

    const double w = std::max(BitTimeMs(), 1.0) * 256 * 2;
    m_library.sio_SetWriteTimeouts(m_PortNo, RoundHalfEven(w));

    m_sending = true;
    const std::int32_t written = m_library.sio_write(m_PortNo, reinterpret_cast<const char*>(arrData.data()),
                                                     static_cast<std::int32_t>(arrData.size()));
    m_sending = false;
    if (m_arrivedWhileSending) {
        m_arrivedWhileSending = false;
        Arrival();
    }

    m_library.sio_SetWriteTimeouts(m_PortNo, old);
    emit OnSend(arrData);
    return written >= 0;
}

void cComm::Arrival()
{
    // Inside a read the loop there takes what came; inside a write the
    // library's own wait is running, and what came is read after it.
    if (m_reading || !m_PortOpen)
        return;
    if (m_sending) {
        m_arrivedWhileSending = true;
        return;
    }
    // Read now, inside the library's notice, but told from the event loop:
    // the owner may close the port in its handlers, which must not happen
    // inside the device's own signal.
    ReadLine();
    if ((m_unreported || m_lostSeen) && !m_reportDue) {
        m_reportDue = true;
        QMetaObject::invokeMethod(this, &cComm::ReportArrival, Qt::QueuedConnection);
    }
}

void cComm::ReportArrival()
{
    m_reportDue = false;
    Report();
}

void cComm::PollNow()
{
    // A tick out of turn: bytes taken early are collected, timed and reported
    // by the very rules that govern every other read.
    PollTick();
}

void cComm::PollTick()
{
    ReadLine();
    Report();
}

void cComm::ReadLine()
{
    // Take all that waits: what is left below piles up in the library while
    // a flood lasts and keeps the line deaf long after it. Reads stop at the
    // first that brings less than a chunk, the line then being drained.
    bool brought = false;
    m_reading = true;
    for (std::int32_t taken = 0; taken < kMostReadPerTick;) {
        const std::int32_t n = m_library.sio_read(m_PortNo, m_ReadChunk.data(), kReadChunkSize);
        if (n <= 0) {
            m_lostSeen = m_lostSeen || n < 0;
            break;
        }
        const std::int32_t got = std::min(n, kReadChunkSize);
        // A full buffer drops the surplus: what is kept stays in arrival order
        // and nothing is ever written past its end.
        const std::int32_t kept = std::min(got, kRecvBufferSize - m_DataLen);
        std::copy_n(m_ReadChunk.begin(), kept, m_RecvBuffer.begin() + m_DataLen);
        m_DataLen += kept;
        brought = true;
        taken += got;
        if (got < kReadChunkSize)
            break;
    }
    m_reading = false;
    if (brought) {
        m_RecvIdle = false;
        m_LastByteTick = m_ticks.GetTickCount();
        m_unreported = true;
    }
}

void cComm::Report()
{
    if (m_unreported) {
        m_unreported = false;
        emit OnReceived();
    }

    // Unsigned 32-bit difference, right across a wrap of the tick count.
    const std::uint32_t elapsed = m_ticks.GetTickCount() - m_LastByteTick;
    if (!m_RecvIdle && elapsed > static_cast<std::uint32_t>(kSilenceGap.count())) {
        m_RecvIdle = true;
        emit OnComm();
    }

    // A closed port reads nothing, whatever the library answers; an open one
    // reports its loss once, however long the owner takes to close it.
    const bool lost = std::exchange(m_lostSeen, false);
    if (lost && m_PortOpen && !m_LostReported) {
        m_LostReported = true;
        emit OnLost();
    }
}

ByteFrame cComm::GetData()
{
    if (m_DataLen == 0)
        return ByteFrame{m_RecvBuffer[0]};
    ByteFrame data(m_RecvBuffer.begin(), m_RecvBuffer.begin() + m_DataLen);
    m_DataLen = 0;
    return data;
}

void cComm::CloseComm()
{
    m_library.sio_close(m_PortNo);
    m_PortOpen = false;
    m_readsOnArrival = false;
    // Bytes read on arrival that nobody was told of go with the port, as
    // they would have had they still been waiting in the device.
    if (std::exchange(m_unreported, false))
        m_DataLen = 0;
    m_lostSeen = false;
}
