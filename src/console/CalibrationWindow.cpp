/*
 * Calibrates the offsets of one station in a chain of requests, each reply starting the next step.
 * Measure reads the present offsets, samples the temperatures on a timer and lets calib::Trim work
 * out new offsets; nothing is written until the operator presses the write button. Write then
 * drives a VerifiedWrite through its sends and read back, and a verified end starts a second
 * sampling that shows the residuals. m_phase tells which step is running and is Idle between runs.
 * Failures and the stop button end in Abort, which also makes late replies of that run harmless.
 */
#include "console/CalibrationWindow.h"

#include "console/LineAccess.h"
#include "console/LineDiagnostics.h"
#include "device/Requests.h"
#include "device/ValueEncoding.h"
#include "protocol/ReplyFields.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using calib::HundredthsText;

// Table columns from left to right; kHeaders must keep the same order, and Columns is their count.
// Measure clears everything from Mean on, so a column for the operator's input has to stand before
// Mean.
enum Column : int { Channel, Reference, Mean, Spread, OldOffset, NewOffset, Status, MeanAfter, Residual, Columns };

const char* const kHeaders[Columns] = {
    QT_TRANSLATE_NOOP("CalibrationWindow", "通道"),
    QT_TRANSLATE_NOOP("CalibrationWindow", "参考值(℃)"),
    QT_TRANSLATE_NOOP("CalibrationWindow", "平均值(℃)"),
    QT_TRANSLATE_NOOP("CalibrationWindow", "离散(℃)"),
    QT_TRANSLATE_NOOP("CalibrationWindow", "原偏移值(℃)"),
    QT_TRANSLATE_NOOP("CalibrationWindow", "新偏移值(℃)"),
    QT_TRANSLATE_NOOP("CalibrationWindow", "状态"),
    QT_TRANSLATE_NOOP("CalibrationWindow", "校准后(℃)"),
    QT_TRANSLATE_NOOP("CalibrationWindow", "残差(℃)"),
};

constexpr int kMostSamples = 1000;
// A write whose answer was lost and that did not take goes out once more.
constexpr int kWriteSends = 2;
// Limits of the sampling interval, in seconds.
constexpr double kShortestInterval = 0.1;
constexpr double kLongestInterval = 3600.0;

// A Trimmed channel gets one of two texts: its new offset is waiting to be written, or it equals
// what the unit should keep and there is nothing to do. The other verdicts name why the channel
// gets no new offset.
QString VerdictText(const calib::ChannelTrim& trim)
{
    switch (trim.verdict) {
    case calib::Verdict::Trimmed: return trim.Changes() ? CalibrationWindow::tr("待写入") : CalibrationWindow::tr("无需修改");
    case calib::Verdict::InError: return CalibrationWindow::tr("错误");
    case calib::Verdict::NotSettled: return CalibrationWindow::tr("未稳定");
    case calib::Verdict::OutOfRange: return CalibrationWindow::tr("超出范围");
    }
    return {};
}

// The request is taken by value, so setting the station changes only this copy.
ByteFrame RequestTo(std::uint8_t station, RegisterRequest request)
{
    request.station = station;
    return RequestFrame(request);
}

} // namespace

// BuildControls has to run before BuildTable, which copies the text of m_reference into the rows
// and connects to its changes. Qt::Window gives the widget a window of its own although it has a
// parent.
CalibrationWindow::CalibrationWindow(LineAccess& line, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_line(line)
{
    setObjectName(QStringLiteral("CalibrationWindow"));
    setWindowTitle(tr("校准"));
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("CalibTimer"));
    connect(m_timer, &QTimer::timeout, this, &CalibrationWindow::Tick);
    BuildControls();
    BuildTable();
    auto* layout = new QVBoxLayout(this);
    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(tr("参考温度(℃)"), this));
    controls->addWidget(m_reference);
    controls->addWidget(new QLabel(tr("采样次数"), this));
    controls->addWidget(m_sampleCount);
    controls->addWidget(new QLabel(tr("间隔"), this));
    controls->addWidget(m_interval);
    controls->addWidget(new QLabel(tr("最大离散(℃)"), this));
    controls->addWidget(m_maxSpread);
    controls->addWidget(m_measure);
    controls->addWidget(m_write);
    controls->addWidget(m_stop);
    controls->addStretch();
    layout->addLayout(controls);
    layout->addWidget(m_table);
    layout->addWidget(m_status);
    resize(960, 380);
}

void CalibrationWindow::BuildControls()
{
    const auto named = [](QWidget* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    m_reference = new QLineEdit(QStringLiteral("25.00"), this);
    named(m_reference, "CalibReference");
    m_sampleCount = new QSpinBox(this);
    named(m_sampleCount, "CalibSamples");
    m_sampleCount->setRange(1, kMostSamples);
    m_sampleCount->setValue(10);
    m_interval = new QDoubleSpinBox(this);
    named(m_interval, "CalibInterval");
    m_interval->setSuffix(QStringLiteral(" s"));
    m_interval->setDecimals(1);
    m_interval->setRange(kShortestInterval, kLongestInterval);
    m_interval->setValue(1.0);
    m_maxSpread = new QLineEdit(QStringLiteral("0.05"), this);
    named(m_maxSpread, "CalibMaxSpread");
    m_maxSpread->setToolTip(tr("离散 = 最高读数 - 最低读数; 超过此值的通道未稳定, 不写入"));
    m_measure = new QPushButton(tr("测量"), this);
    named(m_measure, "CalibMeasure");
    m_write = new QPushButton(tr("写入"), this);
    named(m_write, "CalibWrite");
    m_write->setToolTip(tr("确认: 写入表中待写入的新偏移值, 读回校验, 再测量残差"));
    // Stays off until a measurement has found at least one offset to change; SamplingDone turns it
    // on.
    m_write->setEnabled(false);
    m_stop = new QPushButton(tr("停止"), this);
    named(m_stop, "CalibStop");
    m_stop->setEnabled(false);
    m_status = new QLabel(this);
    named(m_status, "CalibStatus");
    connect(m_measure, &QPushButton::clicked, this, &CalibrationWindow::Measure);
    connect(m_write, &QPushButton::clicked, this, &CalibrationWindow::Write);
    connect(m_stop, &QPushButton::clicked, this, &CalibrationWindow::Stop);
}

void CalibrationWindow::BuildTable()
{
    m_table = new QTableWidget(kChannelCount, Columns, this);
    m_table->setObjectName(QStringLiteral("CalibTable"));
    QStringList headers;
    for (const char* header : kHeaders)
        headers << tr(header);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Every cell gets an item here, since SetCell and ChosenSettings use item() without testing
    // for null. The channel cell can be ticked but not edited, and the reference is the only
    // editable column.
    for (int row = 0; row < kChannelCount; ++row) {
        auto* channel = new QTableWidgetItem(QStringLiteral("CH%1").arg(row + 1));
        channel->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        channel->setCheckState(Qt::Checked);
        m_table->setItem(row, Channel, channel);
        for (int column = Reference; column < Columns; ++column) {
            auto* item = new QTableWidgetItem;
            item->setFlags(column == Reference ? Qt::ItemIsEnabled | Qt::ItemIsEditable : Qt::ItemIsEnabled);
            item->setTextAlignment(Qt::AlignCenter);
            m_table->setItem(row, column, item);
        }
        m_table->item(row, Reference)->setText(m_reference->text());
    }
    // The common reference fills every row; a row edited after it keeps its own.
    connect(m_reference, &QLineEdit::textChanged, this, [this](const QString& text) {
        for (int row = 0; row < kChannelCount; ++row)
            m_table->item(row, Reference)->setText(text);
    });
}

// Gathers the limits and references of the ticked channels, or reports the first bad entry and
// returns nothing. References are keyed by channel number, so row 0 is stored under 1. The text of
// an unticked row is not even parsed and can't block a measurement.
std::optional<calib::Settings> CalibrationWindow::ChosenSettings()
{
    calib::Settings settings;
    const auto spread = calib::ParseCelsius(m_maxSpread->text());
    // Zero is accepted as a limit, a negative number is not.
    if (!spread || *spread < 0) {
        Report(tr("最大离散不是数字: %1").arg(m_maxSpread->text()));
        return std::nullopt;
    }
    settings.maxSpread = *spread;
    for (int row = 0; row < kChannelCount; ++row) {
        if (m_table->item(row, Channel)->checkState() != Qt::Checked)
            continue;
        const QString text = m_table->item(row, Reference)->text();
        const auto reference = calib::ParseCelsius(text);
        if (!reference) {
            Report(tr("CH%1 的参考值不是数字: %2").arg(row + 1).arg(text));
            return std::nullopt;
        }
        settings.references[row + 1] = *reference;
    }
    if (settings.references.empty()) {
        Report(tr("请选择通道"));
        return std::nullopt;
    }
    return settings;
}

// Starts a run once all input has been checked; until then no button, cell or earlier result is
// touched. Station, settings and sample count are copied into members, so changes made in the
// controls during the run affect neither the write nor the second sampling. The interval is the
// exception: StartSampling reads it afresh each time.
void CalibrationWindow::Measure()
{
    if (m_phase != Phase::Idle)
        return;
    auto settings = ChosenSettings();
    if (!settings)
        return;
    const std::optional<std::uint8_t> chosen = m_line.ChosenStation();
    if (!chosen)
        return;
    const std::uint8_t station = *chosen;
    // Station 0 is the broadcast address: one unit's offsets would go to every unit on the line.
    if (station == 0) {
        Report(tr("校准需要单元自己的站地址(1-247), 站0会写入线上所有单元"));
        return;
    }
    m_station = station;
    m_settings = std::move(*settings);
    m_samplesWanted = m_sampleCount->value();
    m_trims.clear();
    for (int row = 0; row < kChannelCount; ++row) {
        for (int column = Mean; column < Columns; ++column)
            SetCell(row, column, QString());
    }
    m_phase = Phase::Offsets;
    m_measure->setEnabled(false);
    m_write->setEnabled(false);
    m_stop->setEnabled(true);
    // Reported before the send, because Submit may abort at once and its message must be the one
    // that stays. Tick and WriteNext keep the same order.
    Report(tr("站%1: 读取偏移值").arg(m_station));
    Submit(RequestTo(m_station, BlockRead(Block::Offsets)), &CalibrationWindow::OffsetsRead);
}

// Sends a frame and passes the reply to the member function `then`, with an empty Answer for
// silence. The callback may come after the window is closed or the run has ended, so it holds a
// QPointer and the run number of the time of sending. If a request leaves in run 4 and the
// operator stops, Abort makes m_run 5 and the reply is dropped. Returns false when the line
// refused the frame; the run has then been aborted already.
bool CalibrationWindow::Submit(const ByteFrame& frame, void (CalibrationWindow::*then)(const Answer&))
{
    QPointer<CalibrationWindow> self(this);
    const unsigned run = m_run;
    const bool sent = m_line.SubmitRequest(
        frame,
        [self, run, then](const Exchange& exchange) {
            if (!self || self->m_run != run)
                return;
            // A port closed or lost under the run ends it as such, never as
            // the unit's silence.
            if (exchange.status == ExchangeStatus::LineFailed) {
                self->Abort(tr("串口未打开或正在自动查找"));
                return;
            }
            ((*self).*then)(exchange.Replied() ? Answer(exchange.answer) : std::nullopt);
        },
        false);
    if (!sent)
        Abort(tr("串口未打开或正在自动查找"));
    return sent;
}

// Returns nothing both for silence and for a reply without values. Callers tell the two apart by
// testing the answer itself, which is empty only for silence.
std::optional<std::vector<std::uint16_t>> CalibrationWindow::Words(const Answer& answer, std::size_t count)
{
    if (!answer || !answer->HasValues())
        return std::nullopt;
    return ReplyWords(answer->reply, count);
}

void CalibrationWindow::OffsetsRead(const Answer& answer)
{
    const auto words = Words(answer, kChannelCount);
    if (!words) {
        Abort(answer ? tr("读取偏移值: 应答无数值") : tr("读取偏移值: 无应答"));
        return;
    }
    // Kept for the whole run: Trim starts from these offsets, and Write hands them to
    // VerifiedWrite as the unit's present values.
    m_offsets = *words;
    StartSampling(Phase::Before);
}

// Begins either sampling, Before or After the write, with an empty sample list. With 10 samples at
// 1 s and prompt replies, the first sampling reads at 0 to 9 s and the second at 1 to 10 s.
void CalibrationWindow::StartSampling(Phase phase)
{
    m_phase = phase;
    m_samples.clear();
    m_readOut = false;
    // The box holds seconds and the timer takes milliseconds: 0.1 becomes 100. Rounding keeps a
    // product just below a whole number from losing a millisecond.
    m_timer->setInterval(std::chrono::milliseconds(std::llround(m_interval->value() * 1000)));
    m_timer->start();
    // The first reading before the write at once; after it an interval on,
    // when the unit has measured with its new offset.
    if (phase == Phase::Before)
        Tick();
}

void CalibrationWindow::Tick()
{
    // A reading still out when the interval comes round is waited for,
    // never queued behind itself.
    if (m_readOut || (m_phase != Phase::Before && m_phase != Phase::After))
        return;
    // Set before the send: a refused send goes through Abort, which clears the mark, and setting
    // it afterwards would leave it standing.
    m_readOut = true;
    Report(tr("站%1: 采样 %2/%3").arg(m_station).arg(m_samples.size() + 1).arg(m_samplesWanted));
    Submit(RequestTo(m_station, BlockRead(Block::FineTemperatures)), &CalibrationWindow::Sampled);
}

// Stores one reading of all channels. A single missing or empty reply ends the run, so the mean is
// never taken over fewer samples than were asked for.
void CalibrationWindow::Sampled(const Answer& answer)
{
    m_readOut = false;
    const auto words = Words(answer, kChannelCount);
    if (!words) {
        Abort(answer ? tr("采样: 应答无温度值") : tr("采样: 无应答"));
        return;
    }
    calib::Sample sample{};
    std::copy(words->begin(), words->end(), sample.begin());
    m_samples.push_back(sample);
    // Equality is enough, since m_readOut lets only one reading be out at a time and the count
    // grows by one per reply.
    if (static_cast<int>(m_samples.size()) == m_samplesWanted) {
        m_timer->stop();
        SamplingDone();
    }
}

// Ends both samplings. After the write it only shows the residuals; before it, it computes the
// trims, which stay in m_trims for Write to use.
void CalibrationWindow::SamplingDone()
{
    if (m_phase == Phase::After) {
        ShowResiduals();
        Finish(tr("站%1: 校准完成, 偏移值已写入并校验").arg(m_station));
        return;
    }
    m_trims = calib::Trim(m_samples, m_offsets, m_settings);
    ShowTrims();
    const bool changes = std::any_of(m_trims.begin(), m_trims.end(), [](const calib::ChannelTrim& t) { return t.Changes(); });
    Finish(changes ? tr("站%1: 测量完成, 未写入; 确认新偏移值后点击 写入").arg(m_station)
                   : tr("站%1: 测量完成, 没有需要写入的偏移值").arg(m_station));
    // Has to follow Finish, which switches the write button off.
    m_write->setEnabled(changes);
}

// Sends only the offsets that differ from what the unit holds, taken from the last measurement
// rather than from the table's text.
void CalibrationWindow::Write()
{
    if (m_phase != Phase::Idle)
        return;
    ChannelWords words;
    for (const calib::ChannelTrim& trim : m_trims) {
        // Offsets are signed hundredths and go out as 16-bit two's complement: -50, for -0.50 °C,
        // becomes 65486.
        if (trim.Changes())
            words[trim.channel] = static_cast<std::uint16_t>(trim.newOffset);
    }
    if (words.empty())
        return;
    // The offsets read for the measurement are what the unit holds, so they
    // are not read again first; each channel goes out on its own, as its
    // status line names it.
    m_writing.emplace(m_station, Block::Offsets, words, VerifiedWrite::Options {true, true, kWriteSends}, m_offsets);
    m_phase = Phase::Writing;
    m_measure->setEnabled(false);
    m_write->setEnabled(false);
    m_stop->setEnabled(true);
    WriteNext();
}

// One turn of the write loop: NextRequest gives a frame, Submit sends it, Written feeds the reply
// to Take and comes back here. The loop ends when m_writing has no more requests, and WriteDone
// then judges the report.
void CalibrationWindow::WriteNext()
{
    const std::optional<ByteFrame> request = m_writing->NextRequest();
    if (!request) {
        WriteDone();
        return;
    }
    if (m_writing->Step() == WriteStep::ReadBack) {
        m_phase = Phase::ReadBack;
        Report(tr("站%1: 读回偏移值").arg(m_station));
    } else if (m_writing->Step() == WriteStep::Run) {
        const int channel = m_writing->Run().front();
        // The search can't miss, as the channels being written were taken from m_trims, and
        // m_trims doesn't change while a write is running.
        const auto trim = std::find_if(m_trims.begin(), m_trims.end(),
                                       [channel](const calib::ChannelTrim& t) { return t.channel == channel; });
        Report(tr("站%1: 写入 CH%2 偏移值 %3").arg(m_station).arg(channel).arg(HundredthsText(trim->newOffset)));
    }
    Submit(*request, &CalibrationWindow::Written);
}

// Translates the reply into the form VerifiedWrite takes. An exception is tested for first;
// silence, or a reply that is neither, leaves the default WriteReply. Take has to see the reply
// before WriteNext asks for the next request.
void CalibrationWindow::Written(const Answer& answer)
{
    WriteReply reply;
    if (answer && answer->exception)
        reply = {WriteOutcome::Exception, {}, answer->exceptionCode};
    else if (answer && answer->IsAnswer())
        reply = {WriteOutcome::Answer, answer->reply, 0};
    m_writing->Take(reply);
    WriteNext();
}

// Turns the end of the write into the next step or a message. Only Verified goes on, to the second
// sampling; the other ends reach Abort. Its note depends on m_phase, so a branch that knows
// exactly what the unit holds sets Idle first, which leaves the note out.
void CalibrationWindow::WriteDone()
{
    const VerifiedWriteReport& report = m_writing->Report();
    switch (report.end) {
    case WriteEnd::Verified:
    case WriteEnd::Mismatch:
        // A channel is marked as written only if the read back agreed, so after a mismatch the
        // good channels still show their success.
        for (const int channel : report.written) {
            if (std::none_of(report.mismatches.begin(), report.mismatches.end(),
                             [channel](const WordMismatch& m) { return m.channel == channel; }))
                SetCell(channel - 1, Status, tr("已写入"));
        }
        if (report.end == WriteEnd::Verified) {
            StartSampling(Phase::After);
            return;
        }
        // What the unit holds is known now: the message says it all.
        m_phase = Phase::Idle;
        break;
    case WriteEnd::NotTaken:
        // Every offset is known when none before this one was written.
        if (report.written.empty())
            m_phase = Phase::Idle;
        break;
    case WriteEnd::Exception:
        // A refused write can be pinned to its channel; an exception at another step is handled
        // with the failed read backs below.
        if (report.stoppedAt == WriteStep::Run) {
            Abort(tr("写入 CH%1: 异常应答 %2").arg(report.run.front()).arg(ExceptionCodeText(report.exceptionCode)));
            return;
        }
        [[fallthrough]];
    case WriteEnd::Running:
    case WriteEnd::Written:
    case WriteEnd::NoAnswer:
    case WriteEnd::LineFailed:
        // An unanswered read back, of a lost write's channel or of the block.
        Abort(tr("读回偏移值: 无应答"));
        return;
    }
    // Reached by Mismatch and NotTaken. The words are turned back into signed values, so that
    // 65486 is shown as -0.50 °C and not as a large number.
    QStringList mismatches;
    for (const WordMismatch& m : report.mismatches) {
        mismatches << tr("CH%1 写入 %2, 读回 %3")
                          .arg(m.channel)
                          .arg(HundredthsText(SignedRegister(m.written)), HundredthsText(SignedRegister(m.held)));
    }
    Abort(tr("写入未生效: %1").arg(mismatches.join(QStringLiteral("; "))));
}

// Fills in the rows that have a trim; other rows keep the blanks Measure left. The mean has one
// decimal more than the spread because averaging yields finer steps than the readings: 25.01 and
// 25.02 give 25.015, with a spread of 0.01.
void CalibrationWindow::ShowTrims()
{
    for (const calib::ChannelTrim& trim : m_trims) {
        const int row = trim.channel - 1;
        const calib::ChannelReadings& r = trim.readings;
        SetCell(row, Mean, r.inError ? tr("错误") : QString::number(r.Mean(), 'f', 3));
        SetCell(row, Spread, r.inError ? QStringLiteral("-") : QString::number(r.Spread(), 'f', 2));
        SetCell(row, OldOffset, HundredthsText(trim.oldOffset));
        SetCell(row, NewOffset,
                trim.verdict == calib::Verdict::Trimmed ? HundredthsText(trim.newOffset) : QStringLiteral("-"));
        SetCell(row, Status, VerdictText(trim));
    }
}

// Uses the samples taken after the write, as StartSampling discarded the earlier ones. The
// reference comes from the trim, so editing the table during the run doesn't alter the residual.
// Channels that needed no write are shown as well.
void CalibrationWindow::ShowResiduals()
{
    for (const calib::ChannelTrim& trim : m_trims) {
        const int row = trim.channel - 1;
        const calib::ChannelReadings r = calib::ReadingsOf(m_samples, trim.channel);
        const auto residual = calib::Residual(m_samples, trim.channel, trim.reference);
        SetCell(row, MeanAfter, r.inError ? tr("错误") : QString::number(r.Mean(), 'f', 3));
        SetCell(row, Residual, residual ? QString::number(*residual, 'f', 3) : QStringLiteral("-"));
    }
}

void CalibrationWindow::Stop()
{
    if (m_phase != Phase::Idle)
        Abort(tr("已停止"));
}

// Ends a run early. The note is chosen from m_phase, so this must happen before Finish sets it to
// Idle.
void CalibrationWindow::Abort(const QString& why)
{
    // What the unit holds now, so that the operator knows whether to look.
    QString note;
    switch (m_phase) {
    case Phase::Offsets:
    case Phase::Before: note = tr(", 未写入"); break;
    case Phase::Writing:
    case Phase::ReadBack: note = tr(", 偏移值可能已部分写入, 请读回确认"); break;
    case Phase::After: note = tr(", 偏移值已写入并校验"); break;
    case Phase::Idle: break;
    }
    // Cuts off the request that may still be out: its callback compares run numbers and returns
    // without touching the next run.
    ++m_run;
    m_timer->stop();
    m_readOut = false;
    Finish(tr("站%1: %2%3").arg(m_station).arg(why, note));
}

// Common end of good and failed runs. The write button goes off here, so after a failed or stopped
// write the operator has to measure again, which reads the unit's offsets anew, before writing.
void CalibrationWindow::Finish(const QString& status)
{
    m_phase = Phase::Idle;
    m_measure->setEnabled(true);
    m_write->setEnabled(false);
    m_stop->setEnabled(false);
    Report(status);
}

void CalibrationWindow::Report(const QString& text)
{
    m_status->setText(text);
}

void CalibrationWindow::SetCell(int row, int column, const QString& text)
{
    m_table->item(row, column)->setText(text);
}
