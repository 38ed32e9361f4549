#pragma once

#include "console/PanelHost.h"
#include "protocol/ByteFrame.h"
#include "protocol/ReplyCheck.h"
#include "serial/SerialLibrary.h"
#include "serial/TickSource.h"

#include <QWidget>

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

// The console's working window: port frame, station address, the parameter
// panels, the monitor log, and the request and reply cycle they all share.
class frmMain : public QWidget, public PanelHost {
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
    void SendRequest(const QString& hexText) override;
    void RegisterDecoder(RequestKind kind, DecodeStep step) override;
    float& DecodedValue() override { return m_DecodedValue; }
    void ShowMessage(const QString& text, const QString& title, MessageIcon icon) override;

    // The advanced view: the hidden panels, detection and its stop button in
    // reach, and line diagnostics in the monitor. Every window starts without
    // it; kAdvancedViewKeys toggles it.
    void SetAdvancedView(bool on);
    bool AdvancedViewOn() const;
    static constexpr const char* kAdvancedViewKeys = "Ctrl+Shift+A";

    const ByteFrame& ReplyBytes() const { return m_ReplyBytes; }
    cComm& Comm() { return *m_oComm; }
    cAutoComm* AutoComm() { return m_oAC.get(); }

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
    void BuildWindow();
    void Unload();
    void ReleaseAutoComm();
    void HandleReply(RequestKind kindNow);
    void FinishPendingReply();
    void ForgetLine();
    void oComm_OnComm();
    void oComm_OnLost();
    void Timer1_Timer();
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
    // From the click on "自动查找" to the end of its run.
    bool m_detecting = false;

    // Reply matching: the request last sent, with the kind it was sent under,
    // until a frame answers it. m_kindBeforeSet is the kind that the latest
    // SetPendingKind replaced: when a click sends, the kind its request was
    // waiting under. m_lineEchoes: a copy of a request has come back since
    // the port was opened, so the adapter echoes.
    struct SentRequest {
        ByteFrame frame;
        RequestKind kind = RequestKind::Write;
        bool echoTaken = false; // its echo has come and gone: no second one
    };
    std::optional<SentRequest> m_sent;
    RequestKind m_kindBeforeSet = RequestKind::Write;
    bool m_lineEchoes = false;

    QTimer* m_timerPCComm = nullptr;
    QTimer* m_Timer1 = nullptr;
    QComboBox* m_ComboPort = nullptr;
    QComboBox* m_Combt = nullptr;
    QComboBox* m_StopBit = nullptr;
    QComboBox* m_Parity = nullptr;
    QPushButton* m_cmdOpenPort = nullptr;
    QPushButton* m_cmdClosePort = nullptr;
    QPushButton* m_Command1 = nullptr;
    QLineEdit* m_Slaveaddr = nullptr;
    QPlainTextEdit* m_txtMonitor = nullptr;

    std::unique_ptr<TemperaturePanel> m_temperatures;
    std::unique_ptr<OffsetPanel> m_offsets;
    std::unique_ptr<BValuePanel> m_bValues;
    std::unique_ptr<DeviceSettingsPanel> m_device;
    std::unique_ptr<ResistancePanel> m_resistances;

    std::unique_ptr<AdvancedView> m_advancedView;
    ReplyWatch* m_replyWatch = nullptr;
};
