#include "detect/cAutoComm.h"

#include "protocol/FrameCodec.h"
#include "serial/cComm.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {

constexpr const char* kBaudListText = "300,600,1200,2400,4800,9600,19200,38400,56000,57600,115200";
constexpr std::chrono::milliseconds kMinAnswerWait{100};
constexpr std::int32_t kBitsPerByte = 10;
constexpr double kAnswerWaitFactor = 4.5;
// The port object reports data only once the line has been quiet for more
// than its silence gap, seen at a poll tick: up to one poll for the first
// bytes, the gap, and one more poll. Without this, every answer at 2400 bit/s
// and above would land in the next step and be reported at the wrong rate.
constexpr std::chrono::milliseconds kEndOfFrameLatency =
    cComm::kPollInterval + cComm::kSilenceGap + cComm::kPollInterval;
// OpenComm's answer when the rate has no line code; the port itself was never
// tried, so the step must not give up on the port.
constexpr std::int32_t kRateWithoutLineCode = 3;

enum DetectStates : std::int32_t { kPrepared = 0, kNextStep = 1, kAwaitingAnswer = 2, kDataCame = 3 };

} // namespace

std::int32_t AnswerWaitMs(std::size_t probeBytes, std::int32_t baudrate)
{
    constexpr auto kMinAnswerWaitMs = static_cast<std::int32_t>(kMinAnswerWait.count());
    constexpr auto kEndOfFrameLatencyMs = static_cast<std::int32_t>(kEndOfFrameLatency.count());
    if (baudrate <= 0)
        return kMinAnswerWaitMs + kEndOfFrameLatencyMs;
    const double ms = static_cast<double>(probeBytes) * kBitsPerByte / baudrate * kAnswerWaitFactor * 1000.0;
    // nearbyint rounds in the default mode, to nearest with halves to even.
    const double rounded = std::nearbyint(ms);
    if (rounded < kMinAnswerWaitMs)
        return kMinAnswerWaitMs + kEndOfFrameLatencyMs;
    return rounded > INT32_MAX - kEndOfFrameLatencyMs ? INT32_MAX
                                                      : static_cast<std::int32_t>(rounded) + kEndOfFrameLatencyMs;
}

cAutoComm::cAutoComm(QObject* parent)
    : QObject(parent)
    , m_BaudList(initArr_Long(kBaudListText).value())
{
}

cAutoComm::~cAutoComm()
{
    Unsubscribe();
}

void cAutoComm::Unsubscribe()
{
    for (const auto& connection : m_subscriptions)
        disconnect(connection);
    m_subscriptions.clear();
}

void cAutoComm::InitComm(cComm* oFrmComm, QTimer* oFrmTimer, const ByteFrame& arrSendBuff)
{
    Unsubscribe();
    if (oFrmComm != nullptr)
        oFrmComm->CloseComm();
    if (oFrmTimer != nullptr) {
        oFrmTimer->stop();
        oFrmTimer->setInterval(kDataSettle);
    }
    m_oComm = oFrmComm;
    m_oTimer = oFrmTimer;
    if (m_oComm != nullptr) {
        m_subscriptions.push_back(connect(m_oComm, &cComm::OnComm, this, &cAutoComm::oComm_OnComm));
        // Subscribed like every owner of the port object; nothing here acts on a send.
        m_subscriptions.push_back(connect(m_oComm, &cComm::OnSend, this, [] {}));
    }
    if (m_oTimer != nullptr)
        m_subscriptions.push_back(connect(m_oTimer, &QTimer::timeout, this, &cAutoComm::oTimer_Timer));
    m_ProbeFrame = arrSendBuff;
    m_DetectState = kPrepared;
    m_ComPort = 0;
    m_BaudIndex = -1;
    m_running = false;
    m_stopRequested = false;
}

void cAutoComm::StartAutoDetect()
{
    m_DetectState = kNextStep;
    m_ComPort = 0;
    m_BaudIndex = -1;
    m_running = true;
    m_stopRequested = false;
    if (m_oTimer != nullptr)
        m_oTimer->start();
}

bool cAutoComm::Stop()
{
    if (!m_running || m_stopRequested)
        return false;
    m_stopRequested = true;
    return true;
}

std::int32_t cAutoComm::Baudrate() const
{
    if (m_BaudIndex < 0 || m_BaudIndex > LastBaudIndex())
        return 0;
    return m_BaudList[static_cast<std::size_t>(m_BaudIndex)];
}

void cAutoComm::oComm_OnComm()
{
    if (m_oTimer == nullptr)
        return;
    m_oTimer->stop();
    m_oTimer->setInterval(kDataSettle);
    m_oTimer->start();
    m_DetectState = kDataCame;
}

void cAutoComm::oTimer_Timer()
{
    m_oTimer->stop();
    if (m_oComm == nullptr)
        return;
    switch (m_DetectState) {
    case kNextStep:
        // Every step ends by arming this state, so a stop takes effect here,
        // between steps, never in the middle of one.
        if (m_stopRequested)
            EndRun();
        else
            NextStep();
        break;
    case kAwaitingAnswer:
        AnswerWaitExpired();
        break;
    case kDataCame:
        TakeAnswer();
        break;
    default:
        break;
    }
}

// The owner may release this object from any notification, and the message
// loop may run the window's handlers; so after each of them, stop unless this
// object still exists.
void cAutoComm::NextStep()
{
    const QPointer<cAutoComm> alive(this);
    if (m_BaudIndex == LastBaudIndex() || m_ComPort == 0) {
        m_BaudIndex = -1;
        ++m_ComPort;
        if (m_ComPort > kLastPort) {
            EndRun();
            return;
        }
    }
    ++m_BaudIndex;
    const std::int32_t port = m_ComPort;
    const std::int32_t rate = Baudrate();
    emit StartDetect(port, rate);
    if (!alive)
        return;

    m_oComm->CloseComm();
    QCoreApplication::processEvents();
    if (!alive)
        return;
    const std::int32_t opened = m_oComm->OpenComm(port, rate, 0, 0);
    if (m_oComm->PortOpen()) {
        m_oComm->SendData(m_ProbeFrame);
        QCoreApplication::processEvents();
        if (!alive)
            return;
        m_DetectState = kAwaitingAnswer;
        m_oTimer->start(AnswerWaitMs(m_ProbeFrame.size(), rate));
        return;
    }

    emit EndDetect(port, rate, false);
    if (!alive)
        return;
    // A rate the port object has no code for says nothing about the port, so
    // only a port that would not open is left for the next one.
    if (opened != kRateWithoutLineCode)
        m_BaudIndex = LastBaudIndex();
    ReArm();
}

void cAutoComm::AnswerWaitExpired()
{
    m_oComm->CloseComm();
    ReArm();
    emit EndDetect(m_ComPort, Baudrate(), false);
}

void cAutoComm::TakeAnswer()
{
    const QPointer<cAutoComm> alive(this);
    m_RecvBytes = m_oComm->GetData();
    m_IsContinue = false;
    m_oComm->CloseComm();
    emit RecvData(m_RecvBytes, m_IsContinue);
    if (!alive)
        return;
    emit EndDetect(m_ComPort, Baudrate(), true);
    if (!alive)
        return;
    if (!m_IsContinue) {
        EndRun();
        return;
    }
    ReArm();
}

// Every step closes the port before it arms the next, and InitComm closed it
// before the first: a run always ends with the port closed.
void cAutoComm::EndRun()
{
    m_running = false;
    emit AllOK();
}

void cAutoComm::ReArm()
{
    m_oTimer->stop();
    m_oTimer->setInterval(kReArm);
    m_oTimer->start();
    m_DetectState = kNextStep;
}
