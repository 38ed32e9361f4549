#pragma once

#include "console/LineAccess.h"
#include "console/PanelHost.h"
#include "line/MasterCore.h"
#include "protocol/ByteFrame.h"
#include "protocol/ReplyCheck.h"
#include "serial/SerialLibrary.h"
#include "serial/TickSource.h"

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class cAutoComm;
class cComm;
class TemperaturePanel;
class OffsetPanel;
class BValuePanel;
class DeviceSettingsPanel;
class ResistancePanel;
class AdvancedView;
class ReplyWatch;
class ExchangeObserver;
class MonitorLines;

// The console's working window: port frame, station address, the parameter
// panels, the monitor log, and the request and reply cycle they all share,
// which the master core runs (the window drives it: its timers, its port
// object, its clock).
class frmMain : public QWidget, public PanelHost, public LineAccess, private MasterCore::Driver, private MasterCore::Events {
    Q_OBJECT

public:
    using MessageSink = std::function<void(const QString& text, const QString& title, MessageIcon icon)>;

    explicit frmMain(SerialLibrary& library, TickSource& ticks = SystemTicks(), QWidget* parent = nullptr);
    ~frmMain() override;

    // Replaces the modal message boxes (tests record them instead).
    void SetMessageSink(MessageSink sink) { m_messageSink = std::move(sink); }

    // Runs the window's load once: port scan, saved selections. Showing the
    // window loads it; tests call it directly after setting a message sink.
    void Load();

    void AppendMonitor(const QString& text);
    void SetButtonState();
    // The device behind the open port went away: close it, say so once.
    void PortLost();

    // PanelHost
    void SetPendingKind(RequestKind kind) override;
    RequestKind PendingKind() const override { return m_PendingKind; }
    std::optional<QString> StationDigits() override;
    void SendRequest(const RegisterRequest& request) override;
    // A clicked request as the line carries it, CRC included: it waits behind
    // the clicks before it, ahead of every submitted request.
    void SendFrame(const ByteFrame& frame);
    void RegisterDecoder(RequestKind kind, DecodeStep step) override;
    float& DecodedValue() override { return m_DecodedValue; }
    void ShowMessage(const QString& text, const QString& title, MessageIcon icon) override;

    // The advanced view: the hidden panels, detection and its stop button in
    // reach, and line diagnostics in the monitor. Every window starts without
    // it; kAdvancedViewKeys toggles it.
    void SetAdvancedView(bool on);
    bool AdvancedViewOn() const;
    static constexpr const char* kAdvancedViewKeys = "Ctrl+Shift+A";

    // An answer may take this long from the request's send; then the request
    // is settled unanswered.
    static constexpr std::chrono::milliseconds kAnswerDeadline{1000};
    // After an unanswered request the next one waits until the line has
    // been quiet this long: a slow unit's late answer then cannot be taken
    // for the answer to the next request.
    static constexpr std::chrono::milliseconds kLineGuard{500};

    // LineAccess: the advanced windows' way to the line. A submitted request
    // waits behind the clicked ones, and no panel decodes its answer.
    bool PortOpen() const override;
    bool SubmitRequest(const ByteFrame& frame, AnswerHandler done, bool quiet) override;
    bool SubmitRequest(const ByteFrame& frame, AnswerHandler done, bool quiet,
                       std::chrono::milliseconds deadline) override;
    // While a read brings the line back in step, the request it goes for:
    // garbled bytes then are as much that request's trouble.
    const ByteFrame* FrameOnLine() const override { return m_core.FrameOnLine(); }
    QMetaObject::Connection OnJudged(QObject* context, JudgedHandler handler) override;
    QMetaObject::Connection OnPortOpened(QObject* context, std::function<void()> handler) override;
    void ObserveExchanges(ExchangeObserver* observer) override { m_core.Observe(observer); }
    bool PortIsGateway() const override;
    LinePace Pace() const override;
    std::optional<std::uint8_t> ChosenStation() override { return StationNumber(); }
    void ChooseStation(int station) override;

    // A request is on the line, its answer not yet settled.
    bool RequestOutstanding() const { return m_core.Busy(); }
    // Clicked requests waiting for their turn on the line.
    std::size_t QueuedRequests() const { return m_core.Waiting(); }
    const ByteFrame& ReplyBytes() const { return m_ReplyBytes; }
    cComm& Comm() { return *m_oComm; }
    cAutoComm* AutoComm() { return m_oAC.get(); }
    // From the click on "自动查找" to the end of its run: the run holds the
    // ports, and the window's requests must not go out meanwhile.
    bool Detecting() const { return m_detecting; }

signals:
    // Every frame taken off the line while a request was pending, as judged
    // against that request, whether it was then decoded, only logged or
    // dropped; for diagnostics, the default window shows nothing of it.
    void ReplyJudged(const ReplyCheck& check);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the window keeps of a request beside the core's: the kind it was
    // clicked under, or the handler it was submitted with.
    struct Asked {
        RequestKind kind = RequestKind::Write;
        AnswerHandler done; // set for a submitted request, which no panel decodes
        bool quiet = false;
    };

    void BuildWindow();
    void Unload();
    void ReleaseAutoComm();
    void HandleReply();
    void ForgetLine();
    void Submit(const ByteFrame& frame, Asked asked, std::chrono::milliseconds deadline, bool ahead);
    void ReplyDeadline_Timer();
    void LineGuard_Timer();
    void oComm_OnComm();
    void oComm_OnReceived();
    void oComm_OnLost();
    void Timer1_Timer();

    // MasterCore::Driver
    ArrivalTime Now() override;
    bool Drain() override;
    bool Send(const ByteFrame& frame) override;
    void WakeForDeadline(std::chrono::microseconds after) override;
    void CancelDeadline() override;
    void HoldLine(std::chrono::microseconds quiet) override;
    // MasterCore::Events
    void Sent(const MasterCore::Request& request, const ByteFrame& frame, bool stepRead) override;
    void StepReadFirst(const MasterCore::Request& request) override;
    void StepAnswered(const MasterCore::Request& request, const ReplyCheck& answer) override;
    void Judged(const ReplyCheck& check) override;
    void Unanswered(const MasterCore::Request& request) override;
    void CopyOnly(const MasterCore::Request& request, const ByteFrame& copy) override;
    void Settled(const MasterCore::Request& request, const Exchange& exchange) override;
    bool Quiet(const MasterCore::Request& request) const;

    void cmdOpenPort_Click();
    void cmdClosePort_Click();
    void Command23_Click();
    void Command1_Click();

    // The advanced view's own parts.
    void BuildAdvancedView();
    QSize OuterSize() const;
    void FitToView();
    void Command4_Click();
    void ReportOpen();
    void ShowPortDevices();
    QString PortDevice(std::int32_t port) const;

    SerialLibrary& m_library;
    TickSource& m_ticks;
    MessageSink m_messageSink;

    bool m_AllowMonitor = false;
    std::unique_ptr<cComm> m_oComm;
    std::unique_ptr<cAutoComm> m_oAC;
    RequestKind m_PendingKind = RequestKind::Write;
    ByteFrame m_ReplyBytes;
    float m_DecodedValue = 0;
    std::map<RequestKind, DecodeStep> m_decoders;
    bool m_unloaded = false;
    bool m_detecting = false;

    // One request on the line at a time, the others in click order ahead
    // of submitted ones: the core runs them, the window keeps what it asked
    // each for, by the core's tag.
    MasterCore m_core;
    std::map<std::uint64_t, Asked> m_asked;
    std::uint64_t m_nextTag = 0;
    bool m_sendRefused = false;
    // The request on the line, or the last one, asked for no monitor lines:
    // what is judged against it stays out of the monitor too.
    bool m_quietLine = false;
    // The tick count carried on past its 32-bit wrap.
    std::uint32_t m_lastTick = 0;
    std::int64_t m_clockMs = 0;
    bool m_clockStarted = false;

    QTimer* m_timerPCComm = nullptr;
    QTimer* m_Timer1 = nullptr;
    QTimer* m_replyDeadline = nullptr;
    QTimer* m_lineGuard = nullptr;
    QTimer* m_answerPoll = nullptr;
    QComboBox* m_ComboPort = nullptr;
    QComboBox* m_Combt = nullptr;
    QComboBox* m_StopBit = nullptr;
    QComboBox* m_Parity = nullptr;
    QPushButton* m_cmdOpenPort = nullptr;
    QPushButton* m_cmdClosePort = nullptr;
    QPushButton* m_Command1 = nullptr;
    QLineEdit* m_Slaveaddr = nullptr;
    QPlainTextEdit* m_txtMonitor = nullptr;
    MonitorLines* m_monitorLines = nullptr;

    std::unique_ptr<TemperaturePanel> m_temperatures;
    std::unique_ptr<OffsetPanel> m_offsets;
    std::unique_ptr<BValuePanel> m_bValues;
    std::unique_ptr<DeviceSettingsPanel> m_device;
    std::unique_ptr<ResistancePanel> m_resistances;

    std::unique_ptr<AdvancedView> m_advancedView;
    ReplyWatch* m_replyWatch = nullptr;
};
