#pragma once

#include "protocol/ByteFrame.h"

#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

class QTimer;
class cComm;

// How long a step waits for an answer, in milliseconds, after sending a probe
// of probeBytes bytes at baudrate bit/s: 4.5 times the probe's time on the
// line (10 bits a byte), rounded half to even, never under 100 ms, plus the
// time the port object needs before it reports that an answer has come to
// rest (two poll intervals and its silence gap, 200 ms).
std::int32_t AnswerWaitMs(std::size_t probeBytes, std::int32_t baudrate);

// Scans COM1 to COM16 and a fixed list of baud rates for a transmitter that
// answers a probe. It borrows the window's serial port object and its reply
// timer for one run; the window keeps both. Each step opens the port, sends
// the probe and waits; the first data that comes back ends the run unless the
// owner asks to go on. Every notification is a direct, synchronous signal.
class cAutoComm : public QObject {
    Q_OBJECT

public:
    static constexpr std::int32_t kLastPort = 16;
    // Timer1 from the first data of an answer to taking it.
    static constexpr std::chrono::milliseconds kDataSettle{300};
    // Timer1 between the end of one step and the start of the next.
    static constexpr std::chrono::milliseconds kReArm{10};

    explicit cAutoComm(QObject* parent = nullptr);
    ~cAutoComm() override;

    // Closes the window's port, stops the timer at kDataSettle and subscribes
    // to both; a second call drops the earlier subscriptions first.
    void InitComm(cComm* oFrmComm, QTimer* oFrmTimer, const ByteFrame& arrSendBuff);
    void StartAutoDetect();
    // Ends the run once its current step is over: no further port or rate is
    // tried, the port is left closed and AllOK ends the run as it would after
    // the last step. False, and nothing done, outside a run or when a stop is
    // already on its way.
    bool Stop();
    // From StartAutoDetect until AllOK.
    bool Running() const { return m_running; }

    std::int32_t ComPort() const { return m_ComPort; }
    // The rate of the current step; 0 before the first step of a port.
    std::int32_t Baudrate() const;

signals:
    // isContinue is false on entry; set it to true to go on searching.
    void RecvData(ByteFrame& outData, bool& isContinue);
    void StartDetect(int CurCommPort, int CurBaudrate);
    void EndDetect(int CurCommPort, int CurBaudrate, bool isOK);
    void AllOK();

private:
    void Unsubscribe();
    void oComm_OnComm();
    void oTimer_Timer();
    void NextStep();
    void AnswerWaitExpired();
    void TakeAnswer();
    void ReArm();
    void EndRun();
    std::int32_t LastBaudIndex() const { return static_cast<std::int32_t>(m_BaudList.size()) - 1; }

    cComm* m_oComm = nullptr;
    QTimer* m_oTimer = nullptr;
    std::vector<std::int32_t> m_BaudList;
    std::int32_t m_BaudIndex = -1;
    std::int32_t m_ComPort = 0;
    std::int32_t m_DetectState = 0;
    ByteFrame m_ProbeFrame;
    ByteFrame m_RecvBytes;
    bool m_IsContinue = false;
    bool m_running = false;
    bool m_stopRequested = false;
    std::vector<QMetaObject::Connection> m_subscriptions;
};
