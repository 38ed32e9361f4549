/*
 * Runs a scan of bus stations as a chain of callbacks, not a loop. Start sets up the range and
 * sends the first read; Answered feeds each result to m_scan, then asks the same station again,
 * goes on to the next one, or ends through Finish. An engaged m_scan is what marks a scan as
 * running, so it must be set before SendNext and reset at the end. Judged works beside that chain:
 * it sets m_spoilt, which SendNext clears for each read and Answered takes into account when no
 * reply came.
 */
#include "console/ScanWindow.h"

#include "console/LineDiagnostics.h"
#include "protocol/ReplyFields.h"
#include "serial/WireTime.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Modbus unit addresses: 0 is the broadcast, which no unit answers, and those above 247 are
// reserved.
constexpr int kFirstStation = 1;
constexpr int kLastStation = 247;
// A one-register read: station, function, address, count, CRC.
constexpr std::size_t kReadRequestLength = 8;
constexpr std::chrono::milliseconds kGatewayAllowance {200};

// The sign is looked at before the verdict, so a collision is named by what gave it away. With no
// sign, an exception reply is shown with its code and whatever remains reads as normal.
QString VerdictText(const StationReport& report)
{
    switch (report.sign) {
    case CollisionSign::Garbled: return ScanWindow::tr("两台同地址? (应答错乱)");
    case CollisionSign::IdsDiffer:
        return ScanWindow::tr("两台同地址? (硬件ID %1 与 %2)").arg(report.first).arg(report.second);
    case CollisionSign::OtherStation: return ScanWindow::tr("两台同地址? (应答站地址 %1)").arg(report.first);
    case CollisionSign::None: break;
    }
    if (report.verdict == StationVerdict::Foreign)
        return ScanWindow::tr("异常应答 %1").arg(ExceptionCodeText(report.exceptionCode));
    return ScanWindow::tr("正常");
}

} // namespace

// The line and the figures are borrowed and must outlive the window. The figures may be null: the
// automatic wait is then hidden and the fixed turnaround used.
ScanWindow::ScanWindow(LineAccess& line, QWidget* parent, const LineFigures* figures)
    : QWidget(parent, Qt::Window)
    , m_line(line)
    , m_figures(figures)
{
    setObjectName(QStringLiteral("ScanWindow"));
    setWindowTitle(tr("总线扫描"));
    BuildControls();
    // Only the frames judged while our own read is on the line can spoil its answer.
    m_line.OnJudged(this, [this](const ReplyCheck& check) { Judged(check); });
    resize(420, 480);
}

void ScanWindow::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_from = new QSpinBox(this);
    m_from->setObjectName(QStringLiteral("ScanFrom"));
    m_to = new QSpinBox(this);
    m_to->setObjectName(QStringLiteral("ScanTo"));
    // The range must be set before the values: a spin box starts out at 0 to 99 and would cut 247
    // down to 99.
    for (QSpinBox* box : {m_from, m_to})
        box->setRange(kFirstStation, kLastStation);
    m_from->setValue(kFirstStation);
    m_to->setValue(kLastStation);
    m_start = new QPushButton(tr("开始"), this);
    m_start->setObjectName(QStringLiteral("ScanStart"));
    m_stop = new QPushButton(tr("停止"), this);
    m_stop->setObjectName(QStringLiteral("ScanStop"));
    m_stop->setEnabled(false);
    row->addWidget(new QLabel(tr("站地址"), this));
    row->addWidget(m_from);
    row->addWidget(new QLabel(tr("至"), this));
    row->addWidget(m_to);
    row->addWidget(m_start);
    row->addWidget(m_stop);
    m_autoWait = new QCheckBox(tr("自动等待"), this);
    m_autoWait->setObjectName(QStringLiteral("ScanAutoWait"));
    m_autoWait->setToolTip(tr("单元应答前等待 50 ms, 之后为所见应答时间 99% 分位的 3 倍"));
    m_autoWait->setVisible(m_figures != nullptr);
    row->addWidget(m_autoWait);
    layout->addLayout(row);

    m_table = new QTableWidget(0, 3, this);
    m_table->setObjectName(QStringLiteral("ScanUnits"));
    m_table->setHorizontalHeaderLabels({tr("站地址"), tr("硬件ID"), tr("状态")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->setVisible(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_table);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("ScanStatus"));
    layout->addWidget(m_status);

    connect(m_start, &QPushButton::clicked, this, &ScanWindow::Start);
    connect(m_stop, &QPushButton::clicked, this, &ScanWindow::Stop);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &ScanWindow::Chosen);
}

std::chrono::milliseconds ScanWindow::Deadline() const
{
    // The window's deadline runs from the send: the request's own time on
    // the wire comes first, then the answer's and the turnaround.
    const LinePace pace = m_line.Pace();
    auto wait = WireTime(kReadRequestLength, pace.bitsPerCharacter, pace.baud) +
                ScanReplyWait(pace.bitsPerCharacter, pace.baud, Turnaround().wait);
    // A gateway adds its own delay: a serial server waits for the end of the
    // frame on its bus before it passes it on (often some tens of ms), and
    // the network's comes on top. Without this a scan through one finds
    // nothing at all.
    if (m_line.PortIsGateway())
        wait += kGatewayAllowance;
    // The sum counts microseconds while the line takes whole milliseconds. It is rounded up, 61200
    // becoming 62 ms, since 61 would end the wait early.
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(static_cast<double>(wait.count()) / 1000.0)));
}

// Worked out anew for each read through Deadline, so a fitted wait follows the figures as they
// grow during the scan.
FittedTurnaround ScanWindow::Turnaround() const
{
    if (m_figures == nullptr || !m_autoWait->isChecked())
        return {kTurnaround, false, {}, 0};
    return FitTurnaround(*m_figures, kTurnaround, kFitFloor);
}

void ScanWindow::Start()
{
    if (Running())
        return;
    if (!m_line.PortOpen()) {
        m_status->setText(tr("请先打开串口"));
        return;
    }
    m_table->setRowCount(0);
    m_units = 0;
    m_collisions = 0;
    m_stopAsked = false;
    // The two ends may be entered either way round: 20 to 5 is scanned as 5 to 20.
    m_station = std::min(m_from->value(), m_to->value());
    m_last = std::max(m_from->value(), m_to->value());
    // Must be engaged before SendNext, which uses it unchecked and, if the line refuses the read,
    // calls Finish to reset it.
    m_scan.emplace(static_cast<std::uint8_t>(m_station));
    m_start->setEnabled(false);
    m_stop->setEnabled(true);
    SendNext();
}

// Sets a flag and nothing more. Answered looks at it once m_scan is done with the current station,
// so that station's remaining reads still go out and its result still counts.
void ScanWindow::Stop()
{
    if (Running())
        m_stopAsked = true;
}

void ScanWindow::SendNext()
{
    const std::optional<ByteFrame> frame = m_scan->NextRequest();
    if (!frame)
        return;
    m_status->setText(tr("扫描中: 站地址 %1 (至 %2)").arg(m_station).arg(m_last));
    // Kept for Judged to compare with the frame on the line. The flag is cleared with it, so that
    // a fault during the last read is not held against this one.
    m_onLine = *frame;
    m_spoilt = false;
    // The answer may come after the window is gone; the pointer is null by then and the answer is
    // dropped.
    QPointer<ScanWindow> self(this);
    const bool sent = m_line.SubmitRequest(
        *frame,
        [self](const Exchange& exchange) {
            if (self)
                self->Answered(exchange);
        },
        true, Deadline());
    if (!sent)
        Finish(tr("串口未打开或正在自动查找: 扫描中止"));
}

// The line is shared, so a fault counts against the scan just while the frame on the line equals
// our own request. Faults during other requests are passed over.
void ScanWindow::Judged(const ReplyCheck& check)
{
    const ByteFrame* onLine = m_line.FrameOnLine();
    if (Running() && onLine != nullptr && *onLine == m_onLine && SpoilsAnswer(check.fault))
        m_spoilt = true;
}

void ScanWindow::Answered(const Exchange& exchange)
{
    if (!Running())
        return;
    // A closed or lost port says nothing of the station: it is not taken
    // for silent, and the scan ends there.
    if (exchange.status == ExchangeStatus::LineFailed) {
        Finish(tr("串口未打开或正在自动查找: 扫描中止"));
        return;
    }
    // Starts from the case of no usable reply: garbled if something spoilt the read, silent if
    // not. A reply with values or an exception replaces it, so m_spoilt has no effect then.
    ScanReading reading{m_spoilt ? ScanOutcome::Garbled : ScanOutcome::Silent};
    const ReplyCheck& answer = exchange.answer;
    if (exchange.Replied() && answer.HasValues())
        reading = {ScanOutcome::Answer, ReplyWord(answer.reply, RegisterPos(0)).value_or(0)};
    else if (exchange.Replied() && answer.exception)
        reading = {ScanOutcome::Exception, 0, answer.exceptionCode};
    m_scan->Take(reading);
    // One station may take several reads; m_scan decides when it has enough for a verdict.
    if (!m_scan->Done()) {
        SendNext();
        return;
    }
    // Silent stations get no row and enter neither count.
    if (m_scan->Report().verdict != StationVerdict::Silent)
        Found(m_scan->Report());
    if (m_stopAsked || m_station >= m_last) {
        QString text = tr("%1: %2 台, %3 处冲突")
                           .arg(m_stopAsked ? tr("已停止") : tr("扫描完成"))
                           .arg(m_units)
                           .arg(m_collisions);
        if (m_figures != nullptr && m_autoWait->isChecked())
            text += tr(", 自动等待 %1 ms").arg(static_cast<double>(Turnaround().wait.count()) / 1000.0, 0, 'f', 1);
        Finish(text);
        return;
    }
    // Each station gets a fresh StationScan, so nothing seen at one address carries over to the
    // next.
    ++m_station;
    m_scan.emplace(static_cast<std::uint8_t>(m_station));
    SendNext();
}

// Anything but a collision counts as a unit, one that answers with an exception included. This
// relies on Answered keeping silent stations out.
void ScanWindow::Found(const StationReport& report)
{
    if (report.verdict == StationVerdict::Collision)
        ++m_collisions;
    else
        ++m_units;
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    const QString id = report.hardwareId ? QString::number(*report.hardwareId) : QStringLiteral("-");
    const QString cells[] = {QString::number(report.station), id, VerdictText(report)};
    for (int column = 0; column < 3; ++column)
        m_table->setItem(row, column, new QTableWidgetItem(cells[column]));
}

// Every end of a scan comes through here, whether complete, stopped or failed. Resetting m_scan
// makes Running false, which lets Start work again.
void ScanWindow::Finish(const QString& text)
{
    m_scan.reset();
    m_start->setEnabled(true);
    m_stop->setEnabled(false);
    m_status->setText(text);
}

void ScanWindow::Chosen()
{
    const QList<QTableWidgetItem*> chosen = m_table->selectedItems();
    // Losing the selection raises the same signal; the station chosen before then stays in place.
    if (chosen.isEmpty())
        return;
    const QTableWidgetItem* station = m_table->item(chosen.front()->row(), 0);
    if (station != nullptr)
        m_line.ChooseStation(station->text().toInt());
}
