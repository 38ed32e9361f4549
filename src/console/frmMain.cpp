#include "console/frmMain.h"

#include "net/GatewayAddress.h"

#include "console/AdvancedView.h"
#include "console/AdvancedWindows.h"
#include "console/BValuePanel.h"
#include "console/ConsoleSettings.h"
#include "console/ControlFactory.h"
#include "console/DeviceSettingsPanel.h"
#include "console/LineDiagnostics.h"
#include "console/MonitorLines.h"
#include "console/OffsetPanel.h"
#include "console/PortDevices.h"
#include "console/ReplyWatch.h"
#include "line/ExchangeObserver.h"
#include "line/LineStep.h"
#include "console/ResistancePanel.h"
#include "device/Requests.h"
#include "device/StationDigits.h"
#include "console/TemperaturePanel.h"
#include "console/WindowFrames.h"
#include "detect/cAutoComm.h"
#include "protocol/FrameCodec.h"
#include "serial/Global.h"
#include "serial/WireTime.h"
#include "serial/cComm.h"
#include "tk47/Branding.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

constexpr std::chrono::milliseconds kReplyWait{300};
constexpr QSize kOuterSize(684, 683);

const QString kCrLf = QStringLiteral("\r\n");

QIcon WindowIcon()
{
    // A thermistor bead on two leads over a blue disc: drawn here so the
    // build needs no image files.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0, 70, 160));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 30, 30);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(12, 20, 12, 29);
    painter.drawLine(20, 20, 20, 29);
    painter.setBrush(QColor(220, 40, 40));
    painter.drawEllipse(9, 6, 14, 14);
    return QIcon(pixmap);
}

// One line of the load's message for a device that refused to open.
QString RefusalLine(const cComm::RefusedPort& refused)
{
    const QString device = refused.device.empty() ? QStringLiteral("COM%1").arg(refused.port)
                                                  : QString::fromStdString(refused.device);
    if (refused.cause == OpenFailure::Busy)
        return frmMain::tr("%1: 正被其他程序占用").arg(device);
    if (refused.cause == OpenFailure::BadAddress)
        return frmMain::tr("%1: 网关地址无效").arg(device);
#ifdef Q_OS_WIN
    return frmMain::tr("%1: 没有访问权限").arg(device);
#else
    return frmMain::tr("%1: 没有访问权限 (请把用户加入 dialout 组并重新登录)").arg(device);
#endif
}

QString NormalisedLines(QString text)
{
    // The editor keeps paragraphs, not CR LF pairs.
    text.replace(kCrLf, QStringLiteral("\n"));
    return text;
}

// The window's own numbers: an answer may take kAnswerDeadline from the
// request's send, and after a missed one the line must be quiet kLineGuard
// before the next goes out; an answer still coming in at the deadline is
// waited for until the line falls quiet.
MasterPolicy WindowPolicy()
{
    MasterPolicy policy;
    policy.waitFromLastBit = false;
    policy.quietAfterMiss = frmMain::kLineGuard;
    return policy;
}

} // namespace

frmMain::frmMain(SerialLibrary& library, TickSource& ticks, QWidget* parent)
    : QWidget(parent), m_library(library), m_ticks(ticks), m_core(*this, WindowPolicy(), cComm::kSilenceGap)
{
    m_core.SetEvents(this);
    BuildWindow();
    // After the open handler: a newly opened line has no request pending and
    // has not yet been seen to echo.
    connect(m_cmdOpenPort, &QPushButton::clicked, this, &frmMain::ForgetLine);
    BuildAdvancedView();
}

frmMain::~frmMain()
{
    Unload();
}

void frmMain::BuildWindow()
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(tr("TK47M-V 热敏电阻变送器 调试软件 %1 V1.3").arg(QStringLiteral(TK47_WEB_ADDRESS)));
    setWindowIcon(WindowIcon());
    // CustomizeWindowHint makes the window manager honour the absence of the
    // minimise and maximise buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QFont font(QString::fromUtf8(kSongFace));
    font.setPointSizeF(14.25);
    setFont(font);
    setFixedSize(kOuterSize);

    auto* title = MakeLabel(this, "Label5", tr("TK47M-V 调试软件"), {15, 8, 656, 41}, 27.75);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    SetTextColour(title, BgrColor(0x00FF0000));

    // Port frame.
    auto* portFrame = MakeFrame(this, "Frame1", tr("通迅口"), {16, 56, 166, 73}, 9);
    m_ComboPort = MakeList(portFrame, "ComboPort", {}, {8, 16, 65, 20}, 9);
    m_Combt = MakeList(portFrame, "Combt",
                       {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "43000", "56000", "57600",
                        "115200"},
                       {80, 16, 81, 22}, 10.5);
    m_Combt->setToolTip(tr("不支持43000"));
    m_cmdClosePort = MakeButton(portFrame, "cmdClosePort", tr("关闭"), {32, 40, 37, 23}, 9);
    m_cmdOpenPort = MakeButton(portFrame, "cmdOpenPort", tr("打开"), {96, 39, 39, 23}, 9);
    m_StopBit = MakeList(portFrame, "StopBit", {"1", "2"}, {168, 16, 81, 22}, 10.5);
    m_StopBit->setToolTip(tr("不支持1.5位"));
    m_StopBit->setVisible(false);
    m_Parity = MakeList(portFrame, "Parity", {"None", "Odd", "Even"}, {168, 40, 81, 22}, 10.5);
    m_Parity->setToolTip(tr("不支持43000"));
    m_Parity->setVisible(false);
    m_Command1 = MakeButton(portFrame, "Command1", tr("自动查找"), {296, 16, 89, 49});
    m_Command1->setToolTip(tr("请先关闭串口"));
    m_Command1->setVisible(false);

    // Station address frame.
    auto* addressFrame = MakeFrame(this, "Frame15", tr("地址"), {512, 64, 65, 54});
    // In the window's own font, not the 10.5 pt of the frame around it.
    m_Slaveaddr = MakeTextBox(addressFrame, "Slaveaddr", QStringLiteral("0"), {7, 21, 49, 25}, font.pointSizeF());
    m_Slaveaddr->setToolTip(tr("需要配置的设备的站地址,0为广播地址"));

    for (const WindowFrame& row : kWindowFrames) {
        auto* frame = MakeFrame(this, row.name, tr(row.caption), row.geometry);
        frame->setVisible(row.visible);
    }
    Require<QGroupBox>(this, QStringLiteral("Frame2"))->setToolTip(QStringLiteral("(-12.8-12.7)"));

    m_txtMonitor = new QPlainTextEdit(this);
    m_txtMonitor->setObjectName(QStringLiteral("txtMonitor"));
    m_txtMonitor->setGeometry(12, 504, 661, 107);
    QFont monitorFont = font;
    monitorFont.setPointSizeF(9);
    m_txtMonitor->setFont(monitorFont);
    m_txtMonitor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_txtMonitor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_txtMonitor->setPlainText(NormalisedLines(tr("本软件不支持43000波特率\r\n"
                                                              "自动查找功能只能接一个设备\r\n"
                                                              "传感器B值可随便设置正负温测量，\r\n"
                                                              "温度精确到一位小数点\r\n")));
    m_monitorLines = new MonitorLines(*m_txtMonitor);

    auto* clear = MakeButton(this, "Command23", QStringLiteral("CLR"), {592, 496, 55, 22});
    clear->raise();
    auto* stop = MakeButton(this, "Command4", tr("停止"), {391, 63, 57, 33});
    stop->setVisible(false);
    auto* command5 = MakeButton(this, "Command5", QStringLiteral("Command5"), {466, 93, 41, 25});
    command5->setVisible(false);

    // Precise timers: a coarse one may fire up to 5 % late, which would add
    // up to 15 ms to every reply on top of the poll and the reply wait.
    m_timerPCComm = new QTimer(this);
    m_timerPCComm->setObjectName(QStringLiteral("timerPCComm"));
    m_timerPCComm->setTimerType(Qt::PreciseTimer);
    m_Timer1 = new QTimer(this);
    m_Timer1->setObjectName(QStringLiteral("Timer1"));
    m_Timer1->setTimerType(Qt::PreciseTimer);
    m_Timer1->setInterval(kReplyWait);
    m_replyDeadline = new QTimer(this);
    m_replyDeadline->setObjectName(QStringLiteral("ReplyDeadline"));
    m_replyDeadline->setTimerType(Qt::PreciseTimer);
    m_replyDeadline->setSingleShot(true);
    m_replyDeadline->setInterval(kAnswerDeadline);
    m_lineGuard = new QTimer(this);
    m_lineGuard->setObjectName(QStringLiteral("LineGuard"));
    m_lineGuard->setTimerType(Qt::PreciseTimer);
    m_lineGuard->setSingleShot(true);
    m_lineGuard->setInterval(kLineGuard);
    m_answerPoll = new QTimer(this);
    m_answerPoll->setObjectName(QStringLiteral("AnswerPoll"));
    m_answerPoll->setTimerType(Qt::PreciseTimer);
    m_answerPoll->setInterval(kAnswerPoll);
    connect(m_answerPoll, &QTimer::timeout, this, [this] {
        if (m_core.Busy() && m_oComm && m_oComm->PortOpen())
            m_oComm->PollNow();
        else
            m_answerPoll->stop();
    });
    connect(m_replyDeadline, &QTimer::timeout, this, &frmMain::ReplyDeadline_Timer);
    connect(m_lineGuard, &QTimer::timeout, this, &frmMain::LineGuard_Timer);

    connect(m_Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);
    connect(m_cmdOpenPort, &QPushButton::clicked, this, &frmMain::cmdOpenPort_Click);
    connect(m_cmdClosePort, &QPushButton::clicked, this, &frmMain::cmdClosePort_Click);
    connect(clear, &QPushButton::clicked, this, &frmMain::Command23_Click);
    connect(m_Command1, &QPushButton::clicked, this, &frmMain::Command1_Click);

    m_temperatures = std::make_unique<TemperaturePanel>(*this, Require<QGroupBox>(this, QStringLiteral("Frame3")));
    m_offsets = std::make_unique<OffsetPanel>(*this, Require<QGroupBox>(this, QStringLiteral("Frame2")));
    m_bValues = std::make_unique<BValuePanel>(*this, Require<QGroupBox>(this, QStringLiteral("Frame4")));
    m_device = std::make_unique<DeviceSettingsPanel>(*this, this);
    m_resistances = std::make_unique<ResistancePanel>(*this, Require<QGroupBox>(this, QStringLiteral("Frame8")));
}

void frmMain::Load()
{
    if (m_oComm)
        return;
    m_AllowMonitor = true;
    m_oAC = std::make_unique<cAutoComm>(m_library, m_ticks);
    m_oComm = std::make_unique<cComm>(m_library, m_ticks);
    connect(m_oComm.get(), &cComm::OnComm, this, &frmMain::oComm_OnComm);
    connect(m_oComm.get(), &cComm::OnReceived, this, &frmMain::oComm_OnReceived);
    connect(m_oComm.get(), &cComm::OnLost, this, &frmMain::oComm_OnLost);
    m_oComm->InitObject(m_timerPCComm);

    m_StopBit->setCurrentIndex(0);
    m_Parity->setCurrentIndex(0);
    SetButtonState();

    std::vector<std::int32_t> ports;
    const std::int32_t count = m_oComm->GetComPortList(ports);
    if (count <= 0) {
        // Devices that are there but refuse the user are no cable fault:
        // name them and the cause, which has its own remedy.
        QString text = tr("未发现串口!");
        for (const cComm::RefusedPort& refused : m_oComm->RefusedPorts())
            text += QStringLiteral("\n") + RefusalLine(refused);
        ShowMessage(text, tr("警告"), MessageIcon::Information);
        m_ComboPort->clear();
    } else {
        m_ComboPort->clear();
        for (std::int32_t i = 0; i < count; ++i)
            m_ComboPort->addItem(QStringLiteral("COM") + QString::number(ports[static_cast<std::size_t>(i)]));
        // A stored index that is not a whole number or names no listed port
        // selects nothing rather than stopping the window.
        const auto saved = ConsoleSettings::ReadIndex(QStringLiteral("ComPort"), 0);
        m_ComboPort->setCurrentIndex(saved && *saved >= 0 && *saved < m_ComboPort->count() ? *saved : -1);
    }

    const auto baud = ConsoleSettings::ReadIndex(QStringLiteral("Baudrate"), 0);
    m_Combt->setCurrentIndex(baud && *baud >= 0 && *baud < m_Combt->count() ? *baud : -1);

    // Centre the window's outer frame on the screen it opens on.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(OuterSize().width() / 2, OuterSize().height() / 2));
    }
}

void frmMain::showEvent(QShowEvent* event)
{
    Load();
    QWidget::showEvent(event);
    // The outer size includes the title bar and borders, which only the
    // window manager knows once the window is up.
    QTimer::singleShot(0, this, [this] {
        const QSize frame = frameGeometry().size() - geometry().size();
        if (!frame.isEmpty() || frame.width() > 0 || frame.height() > 0) {
            setFixedSize(OuterSize() - frame);
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                const QRect area = screen->availableGeometry();
                move(area.center() - QPoint(OuterSize().width() / 2, OuterSize().height() / 2));
            }
        }
    });
}

void frmMain::Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    if (m_oComm)
        m_oComm->CloseComm();
    m_oAC.reset();
    m_oComm.reset();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    Unload();
    event->accept();
}

void frmMain::AppendMonitor(const QString& text)
{
    QTextCursor cursor(m_txtMonitor->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(NormalisedLines(text + kCrLf));
    m_monitorLines->Trim();
    m_txtMonitor->moveCursor(QTextCursor::End);
    m_txtMonitor->ensureCursorVisible();
}

void frmMain::SetButtonState()
{
    const bool open = m_oComm && m_oComm->PortOpen();
    m_ComboPort->setEnabled(!open);
    m_cmdOpenPort->setEnabled(!open);
    m_cmdClosePort->setEnabled(open);
}

void frmMain::oComm_OnLost()
{
    // A detection run tries ports that may vanish under it; its step ends in
    // "通讯超时" and closes the port, and a message box would stall the run.
    if (m_detecting)
        return;
    PortLost();
}

void frmMain::PortLost()
{
    if (!m_oComm || !m_oComm->PortOpen())
        return;
    const std::int32_t port = m_oComm->PortNo();
    m_oComm->CloseComm();
    // Nothing of what was asked can be answered now, nor be said unanswered.
    ForgetLine();
    SetButtonState();
    m_Command1->setEnabled(true);
    // A gateway that was never reached: "打开" failed, later than a serial
    // port's open fails, and is told as such.
    if (const OpenFailure cause = m_library.LastOpenFailure(port); IsConnectFailure(cause)) {
        if (AdvancedViewOn())
            AppendMonitor(OpenFailureLine(port, QString::fromStdString(m_library.DeviceName(port)), OpenFailureText(cause)));
        return;
    }
    AppendMonitor(tr("串口已断开: COM%1").arg(port));
    ShowMessage(tr("串口已断开!"), QString(), MessageIcon::Warning);
}

void frmMain::SetPendingKind(RequestKind kind)
{
    m_PendingKind = kind;
}

std::optional<QString> frmMain::StationDigits()
{
    const auto station = StationNumberOf(m_Slaveaddr->text());
    if (!station) {
        ShowMessage(tr("站地址不是数字!"), QString(), MessageIcon::Warning);
        return std::nullopt;
    }
    // Cut to a byte, 256 would become the broadcast and 300 station 2C.
    if (*station < 0 || *station > kHighestStation) {
        ShowMessage(tr("站地址必须是0到247之间的整数!"), QString(), MessageIcon::Warning);
        return std::nullopt;
    }
    return LastTwoHexDigits(static_cast<long long>(*station));
}

void frmMain::SendRequest(const RegisterRequest& request)
{
    SendFrame(RequestFrame(request));
}

void frmMain::SendFrame(const ByteFrame& frame)
{
    if (m_detecting) {
        // The run has the ports; a frame now would go out at a probe's rate.
        ShowMessage(tr("正在自动查找, 请等待检测完成或按\"停止\""), QString(), MessageIcon::Information);
        return;
    }
    if (!m_oComm || !m_oComm->PortOpen()) {
        ShowMessage(tr("串口未打开!"), QString(), MessageIcon::Information);
        return;
    }
    // One request on the line at a time: a click while one is unanswered, or
    // while the line settles after a missed answer, waits its turn, ahead of
    // any submitted request that waits too.
    Submit(frame, Asked {m_PendingKind, {}, false}, kAnswerDeadline, true);
}

bool frmMain::SubmitRequest(const ByteFrame& frame, AnswerHandler done, bool quiet)
{
    return SubmitRequest(frame, std::move(done), quiet, kAnswerDeadline);
}

bool frmMain::SubmitRequest(const ByteFrame& frame, AnswerHandler done, bool quiet, std::chrono::milliseconds deadline)
{
    if (m_detecting || !m_oComm || !m_oComm->PortOpen() || !done)
        return false;
    Submit(frame, Asked {RequestKind::Write, std::move(done), quiet}, deadline, false);
    return true;
}

void frmMain::Submit(const ByteFrame& frame, Asked asked, std::chrono::milliseconds deadline, bool ahead)
{
    const std::uint64_t tag = ++m_nextTag;
    m_asked.emplace(tag, std::move(asked));
    m_core.Submit({frame, deadline, 0, ahead, tag});
}

bool frmMain::Quiet(const MasterCore::Request& request) const
{
    const auto asked = m_asked.find(request.tag);
    return asked != m_asked.end() && asked->second.quiet;
}

bool frmMain::Drain()
{
    m_oComm->PollNow();
    return m_oComm->PortOpen();
}

bool frmMain::Send(const ByteFrame& frame)
{
    if (m_oComm->SendData(frame))
        return true;
    // Nothing left on the line: a refused frame is not logged as sent.
    PortLost();
    return false;
}

void frmMain::WakeForDeadline(std::chrono::microseconds after)
{
    m_replyDeadline->start(std::chrono::ceil<std::chrono::milliseconds>(after));
}

void frmMain::CancelDeadline()
{
    m_replyDeadline->stop();
}

void frmMain::HoldLine(std::chrono::microseconds quiet)
{
    m_lineGuard->start(std::chrono::ceil<std::chrono::milliseconds>(quiet));
}

void frmMain::Sent(const MasterCore::Request& request, const ByteFrame& frame, bool /*stepRead*/)
{
    m_quietLine = Quiet(request);
    if (m_advancedView->On())
        m_replyWatch->RequestSent(frame);
    // A port read as bytes arrive hands the answer over then; one whose
    // library cannot say so is looked at often while the answer is due.
    if (!m_oComm->ReadsOnArrival())
        m_answerPoll->start();
    if (m_AllowMonitor && !m_quietLine)
        AppendMonitor(tr("发送: ") + kCrLf + QString::fromStdString(BytesToHexText(frame)));
}

void frmMain::StepReadFirst(const MasterCore::Request& request)
{
    if (AdvancedViewOn() && !Quiet(request))
        AppendMonitor(StepReadLine());
}

void frmMain::StepAnswered(const MasterCore::Request& request, const ReplyCheck& answer)
{
    if (m_AllowMonitor && !Quiet(request))
        AppendMonitor(tr("接收: ") + kCrLf + QString::fromStdString(BytesToHexText(answer.reply)));
}

void frmMain::Judged(const ReplyCheck& check)
{
    emit ReplyJudged(check);
}

void frmMain::Unanswered(const MasterCore::Request& request)
{
    if (AdvancedViewOn() && !Quiet(request))
        m_replyWatch->Unanswered();
}

void frmMain::CopyOnly(const MasterCore::Request& request, const ByteFrame& copy)
{
    // A lone copy of a write may be its answer or only its echo; it is
    // shown as what came back, and the advanced view says it is unsure.
    if (AdvancedViewOn() && !Quiet(request))
        m_replyWatch->CopyOnly(copy);
}

void frmMain::Settled(const MasterCore::Request& request, const Exchange& exchange)
{
    auto node = m_asked.extract(request.tag);
    if (node.empty())
        return;
    const Asked asked = std::move(node.mapped());
    // The handler may close the window's port or submit again: it runs once
    // the core says the request is over.
    if (exchange.outOfStep && AdvancedViewOn() && !asked.quiet)
        AppendMonitor(OutOfStepLine());
    if (!exchange.Replied()) {
        if (asked.done)
            asked.done(exchange);
        return;
    }
    const ReplyCheck& answer = exchange.answer;
    m_ReplyBytes = answer.reply;
    if (asked.done) {
        asked.done(exchange);
    } else if (answer.HasValues()) {
        // Decoded under the kind it was asked for, into that request's boxes,
        // whatever has been clicked since; an exception reply carries no values.
        if (const auto step = m_decoders.find(asked.kind); step != m_decoders.end() && step->second)
            step->second(answer.reply);
    }
    if (m_AllowMonitor && !asked.quiet)
        AppendMonitor(tr("接收: ") + kCrLf + QString::fromStdString(BytesToHexText(answer.reply)));
}

void frmMain::RegisterDecoder(RequestKind kind, DecodeStep step)
{
    m_decoders[kind] = std::move(step);
}

void frmMain::ShowMessage(const QString& text, const QString& title, MessageIcon icon)
{
    const QString caption = title.isEmpty() ? ConsoleSettings::ApplicationName() : title;
    if (m_messageSink) {
        m_messageSink(text, caption, icon);
        return;
    }
    QMessageBox box(icon == MessageIcon::Information ? QMessageBox::Information
                    : icon == MessageIcon::Warning   ? QMessageBox::Warning
                                                     : QMessageBox::NoIcon,
                    caption, text, QMessageBox::Ok, this);
    box.exec();
}

void frmMain::oComm_OnReceived()
{
    // With the kind at -1 detection owns the line and what it receives.
    if (m_PendingKind == RequestKind::Detection || m_detecting || !m_oComm)
        return;
    const ByteFrame bytes = m_oComm->GetData();
    // Whatever comes while the line settles keeps it from being used.
    if (m_lineGuard->isActive())
        m_lineGuard->start();
    m_core.Feed(bytes, Now());
}

void frmMain::oComm_OnComm()
{
    if (m_PendingKind == RequestKind::Detection)
        return;
    m_Timer1->stop();
    m_Timer1->start();
}

void frmMain::Timer1_Timer()
{
    // With the kind at -1 the cycle stands aside, as it does for data.
    if (m_PendingKind == RequestKind::Detection)
        return;
    m_Timer1->stop();
    HandleReply();
}

// The line has been quiet since the last bytes: those that cannot begin an
// answer are dropped. An answer never waits for this; it is taken the moment
// it is complete.
void frmMain::HandleReply()
{
    if (!m_oComm)
        return;
    m_core.EndOfFrame(Now());
}

void frmMain::ReplyDeadline_Timer()
{
    m_replyDeadline->stop();
    if (!m_core.Busy() || !m_oComm)
        return;
    // Take what the line holds first: an answer complete by now still counts.
    m_oComm->PollNow();
    // A reply still coming in at the deadline is waited for: a slow line
    // gets its verdict, not a false "无应答". The silence then settles it.
    m_core.Deadline();
}

void frmMain::LineGuard_Timer()
{
    m_lineGuard->stop();
    m_core.LineFree();
}

ArrivalTime frmMain::Now()
{
    // Unsigned 32-bit difference, right across a wrap of the tick count.
    const std::uint32_t tick = m_ticks.GetTickCount();
    if (m_clockStarted)
        m_clockMs += static_cast<std::uint32_t>(tick - m_lastTick);
    m_clockStarted = true;
    m_lastTick = tick;
    return std::chrono::milliseconds(m_clockMs);
}

void frmMain::ForgetLine()
{
    // A newly opened or closed line has nothing outstanding and has not yet
    // been seen to echo. Submitted requests are told they got no answer;
    // what was on the line is owed, for the program that opens it next.
    m_replyDeadline->stop();
    m_lineGuard->stop();
    m_quietLine = false;
    m_core.LineClosing(QString());
    bool numbered = false;
    std::optional<OwedLedger> ledger;
    if (m_oComm && m_oComm->PortOpen()) {
        const QString device = QString::fromStdString(m_library.DeviceName(m_oComm->PortNo()));
        QString why;
        const auto gateway = IsNetworkPort(device) ? ReadNetAddress(device, why) : std::nullopt;
        // A Modbus TCP gateway numbers its answers: nothing is ever owed there.
        numbered = gateway && gateway->framing == NetAddress::Framing::ModbusTcp;
        if (OwedLedger::KeptFor(device))
            ledger.emplace(device);
    }
    m_core.UseLedger(std::move(ledger));
    m_core.LineOpened(numbered, std::nullopt);
}

void frmMain::cmdOpenPort_Click()
{
    if (m_ComboPort->currentText().isEmpty())
        return;
    const int port = m_ComboPort->currentText().mid(3).toInt();
    const int baud = m_Combt->currentText().toInt();
    m_oComm->OpenComm(port, baud, m_StopBit->currentIndex(), m_Parity->currentIndex());
    SetButtonState();
    ConsoleSettings::WriteIndexes(
        {{QStringLiteral("ComPort"), m_ComboPort->currentIndex()}, {QStringLiteral("Baudrate"), m_Combt->currentIndex()}});
    m_Command1->setEnabled(false);
}

void frmMain::cmdClosePort_Click()
{
    m_oComm->CloseComm();
    ForgetLine();
    SetButtonState();
    m_Command1->setEnabled(true);
}

void frmMain::Command23_Click()
{
    m_txtMonitor->setPlainText(QStringLiteral(" "));
}

void frmMain::Command1_Click()
{
    Require<QLineEdit>(this, QStringLiteral("CH1"))->setText(QStringLiteral(" "));
    Require<QComboBox>(this, QStringLiteral("bt"))->setCurrentIndex(0);
    Require<QLineEdit>(this, QStringLiteral("just1"))->setText(QStringLiteral(" "));
    Require<QLineEdit>(this, QStringLiteral("fhGPRSaddr"))->setText(QStringLiteral(" "));

    const auto probe = BuildRequestFrame("00 03 00 00 00 05");
    // The run closes the port: what was asked or queued there is given up.
    ForgetLine();
    m_Command1->setEnabled(false);
    // The run holds the ports it probes; the window's port stays closed.
    m_cmdOpenPort->setEnabled(false);
    m_PendingKind = RequestKind::Detection;

    ReleaseAutoComm();
    m_oAC = std::make_unique<cAutoComm>(m_library, m_ticks);
    cAutoComm* detection = m_oAC.get();
    connect(detection, &cAutoComm::StartDetect, this, [this](int port, int rate) {
        AppendMonitor(tr("开始检测: COM-%1, 波特率 = %2").arg(port).arg(rate));
    });
    connect(detection, &cAutoComm::EndDetect, this, [this, detection](int port, int rate, bool ok) {
        // A port that did not open says why, once (it is not tried again):
        // a COM number beyond the port map is no time-out.
        const OpenFailure failure = detection->StepOpenFailure();
        const QString outcome = ok                             ? tr("通讯正常")
                                : failure != OpenFailure::None ? tr("打开失败, ") + OpenFailureText(failure)
                                                               : tr("通讯超时");
        AppendMonitor(tr("完成检测: COM-%1, 波特率 = %2, %3").arg(port).arg(rate).arg(outcome));
    });
    connect(detection, &cAutoComm::RecvData, this, [this, detection](ByteFrame& data, bool& isContinue) {
        AppendMonitor(tr("收到: ") + kCrLf + QStringLiteral("    ") +
                      QString::fromStdString(BytesToHexText(data)));
        isContinue = false;
        const int portIndex = m_ComboPort->findText(QStringLiteral("COM") + QString::number(detection->ComPort()),
                                                    Qt::MatchExactly);
        if (portIndex >= 0)
            m_ComboPort->setCurrentIndex(portIndex);
        for (int i = 0; i < m_Combt->count(); ++i) {
            if (m_Combt->itemText(i).toInt() == detection->Baudrate()) {
                m_Combt->setCurrentIndex(i);
                break;
            }
        }
    });
    connect(detection, &cAutoComm::AllOK, this, [this] {
        AppendMonitor(tr("检测完成!"));
        ReleaseAutoComm();
        m_Command1->setEnabled(true);
        m_detecting = false;
        SetButtonState();
    });

    detection->InitComm(m_oComm.get(), *probe);
    m_detecting = true;
    detection->StartAutoDetect();
}

void frmMain::ReleaseAutoComm()
{
    if (!m_oAC)
        return;
    // The object may be inside one of its own notifications: cut its ties
    // to the window now, free it once the stack unwinds.
    cAutoComm* detection = m_oAC.release();
    disconnect(detection, nullptr, this, nullptr);
    detection->deleteLater();
}

void frmMain::BuildAdvancedView()
{
    // Its buttons first: the view finds them among the window's controls.
    new AdvancedWindows(*this, *this, m_ticks, *m_txtMonitor,
                        [this](const QString& text, const QString& title, MessageIcon icon) {
                            ShowMessage(text, title, icon);
                        });
    m_advancedView = std::make_unique<AdvancedView>(*this);

    auto* toggle = new QShortcut(QKeySequence(QString::fromLatin1(kAdvancedViewKeys)), this);
    toggle->setObjectName(QStringLiteral("AdvancedViewShortcut"));
    connect(toggle, &QShortcut::activated, this, [this] { SetAdvancedView(!AdvancedViewOn()); });

    connect(Require<QPushButton>(this, QStringLiteral("Command4")), &QPushButton::clicked, this,
            &frmMain::Command4_Click);
    // After the open handler and ForgetLine: it reports what the open came to.
    connect(m_cmdOpenPort, &QPushButton::clicked, this, &frmMain::ReportOpen);

    m_replyWatch = new ReplyWatch(this);
    // Only the advanced view shows the verdicts: a flood's are not even put
    // into words in the default one.
    connect(this, &frmMain::ReplyJudged, m_replyWatch, [this](const ReplyCheck& check) {
        if (AdvancedViewOn() && !m_detecting && !m_quietLine)
            m_replyWatch->Judged(check);
    });
    connect(m_replyWatch, &ReplyWatch::Line, this, [this](const QString& line) {
        if (AdvancedViewOn() && !m_detecting)
            AppendMonitor(line);
    });

    // The devices behind the port list are looked up when the operator looks:
    // a listing of the system's ports takes milliseconds, and adapters come
    // and go while the window is open.
    m_ComboPort->installEventFilter(this);
    m_ComboPort->view()->installEventFilter(this);
}

bool frmMain::AdvancedViewOn() const
{
    return m_advancedView->On();
}

void frmMain::SetAdvancedView(bool on)
{
    if (on == AdvancedViewOn())
        return;
    m_advancedView->Apply(on);
    ShowPortDevices();
    FitToView();
}

QSize frmMain::OuterSize() const
{
    return m_advancedView ? m_advancedView->OuterSize(kOuterSize) : kOuterSize;
}

void frmMain::FitToView()
{
    // Before the window is up the window manager's frame is unknown; the
    // show event takes it off once it is.
    const QSize frame = isVisible() ? frameGeometry().size() - geometry().size() : QSize(0, 0);
    setFixedSize(OuterSize() - frame);
    if (!isVisible())
        return;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centred, but never with the left edge, and the title bar's buttons
        // with it, off a screen narrower than the window.
        QPoint topLeft = area.center() - QPoint(OuterSize().width() / 2, OuterSize().height() / 2);
        topLeft.setX(std::max(topLeft.x(), area.left()));
        topLeft.setY(std::max(topLeft.y(), area.top()));
        move(topLeft);
    }
}

void frmMain::Command4_Click()
{
    if (m_oAC && m_oAC->Stop())
        AppendMonitor(tr("停止检测: 本步完成后结束"));
}

void frmMain::ReportOpen()
{
    if (!AdvancedViewOn() || !m_oComm || m_ComboPort->currentText().isEmpty())
        return;
    const int port = m_ComboPort->currentText().mid(3).toInt();
    if (m_oComm->PortOpen()) {
        AppendMonitor(PortDevice(port));
        return;
    }
    // The port object refuses a rate it has no line code for before it asks
    // the library anything.
    const QString cause = Global::BaudCodeOf(m_Combt->currentText().toInt()) < 0
                              ? RateNotSupportedText()
                              : OpenFailureText(m_library.LastOpenFailure(port));
    AppendMonitor(OpenFailureLine(port, QString::fromStdString(m_library.DeviceName(port)), cause));
}

QString frmMain::PortDevice(std::int32_t port) const
{
    return PortDeviceText(port, DescribePort(QString::fromStdString(m_library.DeviceName(port))));
}

bool frmMain::PortIsGateway() const
{
    return IsNetworkPort(QString::fromStdString(m_library.DeviceName(m_oComm->PortNo())));
}

bool frmMain::PortOpen() const
{
    return m_oComm && m_oComm->PortOpen();
}

QMetaObject::Connection frmMain::OnJudged(QObject* context, JudgedHandler handler)
{
    return connect(this, &frmMain::ReplyJudged, context, std::move(handler));
}

QMetaObject::Connection frmMain::OnPortOpened(QObject* context, std::function<void()> handler)
{
    // After the window's own open handler, connected when the window was built.
    return connect(m_cmdOpenPort, &QPushButton::clicked, context, [this, handler = std::move(handler)] {
        if (PortOpen())
            handler();
    });
}

LinePace frmMain::Pace() const
{
    const int baud = m_Combt->currentText().toInt();
    const double stopBits = m_StopBit->currentIndex() == 1 ? 2.0 : 1.0;
    const bool parity = m_Parity->currentIndex() > 0;
    return {BitsPerCharacter(parity, stopBits), baud};
}

void frmMain::ChooseStation(int station)
{
    m_Slaveaddr->setText(QString::number(station));
}

void frmMain::ShowPortDevices()
{
    const bool on = AdvancedViewOn();
    QStringList paths;
    std::vector<std::int32_t> ports;
    if (on) {
        // One listing of the system's ports for the whole list.
        m_library.BeginPortScan();
        for (int i = 0; i < m_ComboPort->count(); ++i) {
            ports.push_back(m_ComboPort->itemText(i).mid(3).toInt());
            paths << QString::fromStdString(m_library.DeviceName(ports.back()));
        }
        m_library.EndPortScan();
    }
    const std::vector<PortDescription> devices = on ? DescribePorts(paths) : std::vector<PortDescription>();
    for (int i = 0; i < m_ComboPort->count(); ++i) {
        const auto row = static_cast<std::size_t>(i);
        m_ComboPort->setItemData(i, on ? QVariant(PortDeviceText(ports[row], devices[row])) : QVariant(),
                                 Qt::ToolTipRole);
    }
    m_ComboPort->setToolTip(on && m_ComboPort->currentIndex() >= 0
                                ? m_ComboPort->itemData(m_ComboPort->currentIndex(), Qt::ToolTipRole).toString()
                                : QString());
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    const bool looking = (watched == m_ComboPort && event->type() == QEvent::ToolTip) ||
                         (watched == m_ComboPort->view() && event->type() == QEvent::Show);
    if (looking && AdvancedViewOn())
        ShowPortDevices();
    return QWidget::eventFilter(watched, event);
}
