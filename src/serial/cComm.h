#pragma once

#include "protocol/ByteFrame.h"
#include "serial/LineCodes.h"
#include "serial/SerialLibrary.h"
#include "serial/TickSource.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class QTimer;

// The console's only access to the serial line: lists the ports that open,
// opens one with fixed line settings, writes frames, and collects received
// bytes as the library says they arrive (ReadsOnArrival), from a poll timer
// lent by the owner, or at once, through PollNow. OnReceived is raised,
// synchronously, by every poll that brought bytes, and from the event loop
// for bytes read on arrival; OnComm, inside the poll tick, once the line has
// been quiet for more than kSilenceGap after the last byte; OnLost, once per
// open, when the library reports the open port's device gone.
class cComm : public QObject {
    Q_OBJECT

public:
    static constexpr std::int32_t kReadChunkSize = 1024;
    static constexpr std::int32_t kRecvBufferSize = 0x5000;
    static constexpr std::chrono::milliseconds kPollInterval{50};
    // A frame has ended once no byte has come for longer than this.
    static constexpr std::chrono::milliseconds kSilenceGap{100};
    // A tick reads all that waits, up to this much: a flood is drained as
    // fast as it comes without holding the GUI thread for long.
    static constexpr std::int32_t kMostReadPerTick = 1 << 20;

    // A port of the last scan whose device is there but would not open, or
    // whose gateway address cannot be read.
    struct RefusedPort {
        std::int32_t port = 0;
        OpenFailure cause = OpenFailure::Other; // NoPermission, Busy or BadAddress
        std::string device;                     // as the library names it
    };

    explicit cComm(SerialLibrary& library, TickSource& ticks = SystemTicks(), QObject* parent = nullptr);
    ~cComm() override;

    // Stops the timer, sets it to kPollInterval and polls at each of its
    // timeouts. A test polls without waiting by invoking the timer's
    // "timeout" signal.
    void InitObject(QTimer* oFrmTimer);
    std::int32_t GetComPortList(std::vector<std::int32_t>& outComPortList);
    // The ports of the last GetComPortList that lead to a device which exists
    // but refused to open (no permission, held elsewhere), in port order.
    const std::vector<RefusedPort>& RefusedPorts() const { return m_refused; }
    // 0 opened, 1 the library refused or a set-up call failed, 2 already open,
    // 3 the rate has no line code.
    std::int32_t OpenComm(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit, std::int32_t Parity);
    void CloseComm();
    // A new rate on the open port, its other line settings kept: 0 set, 1
    // the port is closed or refused the rate (it stays open), 3 the rate has
    // no line code (nothing changes).
    std::int32_t ChangeRate(std::int32_t Baudrate);
    // False when the library refused the frame (the device is gone or the
    // port closed); a write that timed out part-way still counts as sent.
    bool SendData(const ByteFrame& arrData);
    ByteFrame GetData();
    // One poll tick now, out of turn: what the line holds is added to the
    // received bytes (and OnComm raised if the silence has already passed),
    // so the owner can take an unfinished reply before its next request.
    void PollNow();

    // Whether the open port is read the moment its library says bytes came
    // (or its device went), not first at a poll; the poll timer then only
    // times the end-of-frame silence. False with a library that cannot say.
    bool ReadsOnArrival() const { return m_readsOnArrival; }

    std::int32_t DataLen() const { return m_DataLen; }
    bool PortOpen() const { return m_PortOpen; }
    std::int32_t PortNo() const { return m_PortNo; }

signals:
    void OnComm();
    // Bytes have been added to the received bytes (GetData takes them).
    void OnReceived();
    void OnSend(const ByteFrame& SendBytes);
    // The open port's device has gone (unplugged, its far end closed): the
    // port stays open here until the owner closes it.
    void OnLost();

private:
    void PollTick();
    // Reads all that waits into the received bytes, telling no one.
    void ReadLine();
    // Raises what the reads so far call for: OnReceived, OnComm, OnLost.
    void Report();
    // The library says bytes came (or the device went).
    void Arrival();
    void ReportArrival();
    bool ApplyLineSettings();
    // Milliseconds per bit at the port's rate; 0 when no rate is known.
    double BitTimeMs();

    SerialLibrary& m_library;
    TickSource& m_ticks;

    std::vector<char> m_ReadChunk;
    std::uint32_t m_LastByteTick = 0;
    bool m_RecvIdle = true;
    std::vector<std::uint8_t> m_RecvBuffer;
    std::int32_t m_DataLen = 0;
    bool m_PortOpen = false;
    std::int32_t m_PortNo = 1;
    std::int16_t m_BaudCode = LineCode::kBaud9600;
    std::int16_t m_ParityCode = LineCode::kParityNone;
    std::int16_t m_DataBitsCode = LineCode::kDataBits8;
    std::int16_t m_StopBitsCode = LineCode::kOneStopBit;
    std::int16_t m_HwFlow = 0;
    std::int16_t m_SwFlow = 0;
    std::int16_t m_DtrState = 1;
    std::int16_t m_RtsState = 1;
    bool m_LostReported = false;
    bool m_readsOnArrival = false;
    bool m_reading = false;
    bool m_sending = false;
    bool m_arrivedWhileSending = false;
    // Read, and not yet told: bytes, the device's loss, a report on its way.
    bool m_unreported = false;
    bool m_lostSeen = false;
    bool m_reportDue = false;
    std::vector<RefusedPort> m_refused;
    // Weak: the timer belongs to the window that lends it and may go first.
    QPointer<QTimer> m_oTimer;
};
