/*
 * Reads a block of temperatures at intervals and plots it, with figures per channel and an
 * optional log file. The timer calls ReadNow, the line's callback calls Answered, and Record
 * passes each result, or a gap, to the series and the log before Redraw and ShowStats bring the
 * window up to date. Redraw is the one place that sets the time axis on the program's behalf;
 * m_settingRange tells ViewChanged to ignore that, so that other changes count as the operator's
 * zoom or pan and end the following of new reads. The block list is locked while reading or
 * logging.
 */
#include "console/TrendWindow.h"

#include "device/Requests.h"
#include "files/WholeFile.h"
#include "protocol/ReplyFields.h"
#include "trend/RoundTicks.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// One colour a channel, told apart on white and in the legend.
constexpr std::array<QRgb, kChannelCount> kChannelColours = {0xd62728, 0x1f77b4, 0x2ca02c, 0xff7f0e,
                                                             0x9467bd, 0x8c564b, 0xe377c2, 0x17becf};

// The two blocks the trend can read, in the order the list offers them.
constexpr std::array<Block, 2> kTrendBlocks = {Block::Temperatures, Block::FineTemperatures};

// In the order in which ShowStats fills its cells. The texts are just marked here and translated
// in BuildStats, when the window is made.
const char* const kStatsHeaders[] = {
    QT_TRANSLATE_NOOP("TrendWindow", "最新"),
    QT_TRANSLATE_NOOP("TrendWindow", "最小"),
    QT_TRANSLATE_NOOP("TrendWindow", "最大"),
    QT_TRANSLATE_NOOP("TrendWindow", "平均"),
};

// At most this many steps between the temperature axis's round ticks.
constexpr int kMostValueSteps = 6;

// What the mouse does on the plot, on the plot and on "全部" alike.
QString MouseHelp()
{
    return TrendWindow::tr("拖动: 平移时间; Shift+拖动: 框选时间段放大; 右键: 缩小; 滚轮: 平移; 全部: 显示所有读数");
}

// Channels count from 0 in the code and from 1 on the screen: channel 0 is CH1.
QString ChannelName(int channel)
{
    return QStringLiteral("CH%1").arg(channel + 1);
}

} // namespace

// The wall clock and the tick count are taken together here, because NowMs adds the ticks elapsed
// since then to the origin. BuildControls must run before BuildChart, which uses the chart it
// makes, and before ShowStats, which fills its table.
TrendWindow::TrendWindow(LineAccess& line, TickSource& ticks, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_line(line)
    , m_ticks(ticks)
    , m_chooseFile([this](const QString& caption, const QString& filter) {
        return QFileDialog::getSaveFileName(this, caption, QString(), filter);
    })
    , m_series(std::make_unique<TrendSeries>(BlockInfo(kTrendBlocks[0]).divisor))
    , m_originMs(QDateTime::currentMSecsSinceEpoch())
    , m_lastTick(ticks.GetTickCount())
{
    setObjectName(QStringLiteral("TrendWindow"));
    setWindowTitle(tr("趋势"));
    // Has to agree with TrendLines, where a channel starts out shown.
    m_shown.fill(true);
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("TrendTimer"));
    m_timer->setInterval(kDefaultInterval);
    connect(m_timer, &QTimer::timeout, this, &TrendWindow::ReadNow);
    BuildControls();
    BuildChart();
    ShowStats();
    resize(1000, 640);
}

TrendWindow::~TrendWindow()
{
    // Every row is in the file already; this syncs it, with no one left to tell of a failure.
    if (m_log)
        static_cast<void>(m_log->Finish());
}

void TrendWindow::BuildControls()
{
    auto* controls = new QHBoxLayout;
    m_block = new QComboBox(this);
    m_block->setObjectName(QStringLiteral("TrendBlock"));
    // Filled before the signal is connected: the first item moves the index from -1 to 0, and
    // BlockChosen would then try to fill a table that BuildStats has not made yet.
    m_block->addItems({tr("0.1度"), tr("0.01度")});
    connect(m_block, &QComboBox::currentIndexChanged, this, &TrendWindow::BlockChosen);

    m_interval = new QDoubleSpinBox(this);
    m_interval->setObjectName(QStringLiteral("TrendInterval"));
    m_interval->setSuffix(QStringLiteral(" s"));
    // The decimals come first because the box rounds its range and value to them.
    m_interval->setDecimals(1);
    m_interval->setSingleStep(0.5);
    m_interval->setRange(std::chrono::duration<double>(kShortestInterval).count(),
                         std::chrono::duration<double>(kLongestInterval).count());
    m_interval->setValue(std::chrono::duration<double>(kDefaultInterval).count());
    // Rounded instead of cut, since many decimal fractions are not exact in binary; 1.5 s gives
    // 1500 ms. A running timer takes the new interval at once.
    connect(m_interval, &QDoubleSpinBox::valueChanged, this, [this](double seconds) {
        m_timer->setInterval(std::chrono::milliseconds(std::llround(seconds * 1000)));
    });

    m_start = new QPushButton(tr("开始"), this);
    m_start->setObjectName(QStringLiteral("TrendStart"));
    connect(m_start, &QPushButton::clicked, this, &TrendWindow::Start);
    m_stop = new QPushButton(tr("停止"), this);
    m_stop->setObjectName(QStringLiteral("TrendStop"));
    m_stop->setEnabled(false);
    connect(m_stop, &QPushButton::clicked, this, &TrendWindow::Stop);
    auto* clear = new QPushButton(tr("清除"), this);
    clear->setObjectName(QStringLiteral("TrendClear"));
    connect(clear, &QPushButton::clicked, this, &TrendWindow::Clear);

    m_autoScale = new QCheckBox(tr("自动刻度"), this);
    m_autoScale->setObjectName(QStringLiteral("TrendAutoScale"));
    m_autoScale->setChecked(true);
    m_scaleLow = new QDoubleSpinBox(this);
    m_scaleLow->setObjectName(QStringLiteral("TrendScaleLow"));
    m_scaleHigh = new QDoubleSpinBox(this);
    m_scaleHigh->setObjectName(QStringLiteral("TrendScaleHigh"));
    for (QDoubleSpinBox* bound : {m_scaleLow, m_scaleHigh}) {
        bound->setRange(-3276.8, 3276.7);
        bound->setSuffix(tr(" ℃"));
        bound->setEnabled(false);
        connect(bound, &QDoubleSpinBox::valueChanged, this, &TrendWindow::Redraw);
    }
    // The signal is connected already, so this calls Redraw, which returns because there is no
    // time axis yet.
    m_scaleHigh->setValue(50);
    connect(m_autoScale, &QCheckBox::toggled, this, [this](bool automatic) {
        m_scaleLow->setEnabled(!automatic);
        m_scaleHigh->setEnabled(!automatic);
        Redraw();
    });

    m_logToFile = new QCheckBox(tr("记录到文件"), this);
    m_logToFile->setObjectName(QStringLiteral("TrendLog"));
    // Also raised when the code itself unticks the box, in Record and closeEvent, so SetLogging
    // serves as the common way to end a log.
    connect(m_logToFile, &QCheckBox::toggled, this, &TrendWindow::SetLogging);
    m_inMonitor = new QCheckBox(tr("显示在监视"), this);
    m_inMonitor->setObjectName(QStringLiteral("TrendInMonitor"));
    auto* all = new QPushButton(tr("全部"), this);
    all->setObjectName(QStringLiteral("TrendFit"));
    all->setToolTip(MouseHelp());
    connect(all, &QPushButton::clicked, this, &TrendWindow::FollowAll);
    auto* savePlot = new QPushButton(tr("保存图像"), this);
    savePlot->setObjectName(QStringLiteral("TrendSavePlot"));
    connect(savePlot, &QPushButton::clicked, this, &TrendWindow::SavePlot);

    controls->addWidget(m_block);
    controls->addWidget(m_interval);
    controls->addWidget(m_start);
    controls->addWidget(m_stop);
    controls->addWidget(clear);
    controls->addWidget(m_autoScale);
    controls->addWidget(m_scaleLow);
    controls->addWidget(m_scaleHigh);
    controls->addWidget(all);
    controls->addWidget(m_logToFile);
    controls->addWidget(m_inMonitor);
    controls->addWidget(savePlot);
    controls->addStretch();

    BuildStats();

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("TrendStatus"));

    m_chart = new QChart;
    m_chartView = new QChartView(m_chart, this);
    m_chartView->setObjectName(QStringLiteral("TrendChart"));
    // No antialiasing: with a day in view the lines are dense, and smoothing
    // their edges cost more of a redraw than all the rest of it.
    // A span of time is zoomed into with the mouse (Shift and a drag); the
    // scale stays as chosen. A plain drag pans (eventFilter).
    m_chartView->setRubberBand(QChartView::HorizontalRubberBand);
    m_chartView->setToolTip(MouseHelp());
    m_chartView->viewport()->setCursor(Qt::OpenHandCursor);
    // The view's mouse and wheel events arrive at its viewport, so the filter has to sit there and
    // not on the view.
    m_chartView->viewport()->installEventFilter(this);

    auto* body = new QHBoxLayout;
    body->addWidget(m_chartView, 1);
    body->addWidget(m_stats);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addLayout(body, 1);
    layout->addWidget(m_status);
}

void TrendWindow::BuildStats()
{
    m_stats = new QTableWidget(kChannelCount, static_cast<int>(std::size(kStatsHeaders)), this);
    m_stats->setObjectName(QStringLiteral("TrendStats"));
    QStringList headers;
    for (const char* header : kStatsHeaders)
        headers << tr(header);
    m_stats->setHorizontalHeaderLabels(headers);
    QStringList rows;
    for (int ch = 0; ch < kChannelCount; ++ch)
        rows << ChannelName(ch);
    m_stats->setVerticalHeaderLabels(rows);
    m_stats->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_stats->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_stats->setFixedWidth(300);
}

void TrendWindow::BuildChart()
{
    m_timeAxis = new QDateTimeAxis;
    m_timeAxis->setFormat(QStringLiteral("HH:mm:ss"));
    m_valueAxis = new QValueAxis;
    m_valueAxis->setTitleText(tr("℃"));
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_valueAxis, Qt::AlignLeft);
    m_chart->legend()->setAlignment(Qt::AlignTop);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        // These series stay empty. They provide the legend entries and tie the chart's coordinate
        // mapping to the axes, while TrendLines draws the points.
        auto* series = new QLineSeries;
        series->setName(ChannelName(ch));
        series->setColor(QColor(kChannelColours.at(static_cast<std::size_t>(ch))));
        m_chart->addSeries(series);
        series->attachAxis(m_timeAxis);
        series->attachAxis(m_valueAxis);
        // The state is looked up at the click and not captured, so each click reverses what is
        // shown at that moment.
        for (QLegendMarker* marker : m_chart->legend()->markers(series))
            connect(marker, &QLegendMarker::clicked, this, [this, ch] { ShowChannel(ch, !m_shown.at(ch)); });
        m_legendLines.at(static_cast<std::size_t>(ch)) = series;
    }
    m_lines = new TrendLines(*m_chart, *m_timeAxis, *m_valueAxis);
    for (int ch = 0; ch < kChannelCount; ++ch)
        m_lines->SetColour(ch, QColor(kChannelColours.at(static_cast<std::size_t>(ch))));
    connect(m_chart, &QChart::plotAreaChanged, this, [this] { m_lines->PlotAreaChanged(); });
    // After the lines are attached, which set the range as well.
    connect(m_timeAxis, &QDateTimeAxis::rangeChanged, this, &TrendWindow::ViewChanged);
    // Whatever sets the range (the scale, a zoom), the ticks stay on round values.
    m_valueAxis->setTickType(QValueAxis::TicksDynamic);
    // Ticks fall on multiples of the step, whatever the ends of the range: a step of 5 on 18 to 31
    // gives 20, 25 and 30.
    m_valueAxis->setTickAnchor(0);
    const auto roundTicks = [this] {
        const RoundTicks ticks = RoundTicksFor(m_valueAxis->max() - m_valueAxis->min(), kMostValueSteps);
        m_valueAxis->setTickInterval(ticks.step);
        // With two decimals this makes the format "%.2f".
        m_valueAxis->setLabelFormat(QStringLiteral("%.%1f").arg(ticks.decimals));
    };
    connect(m_valueAxis, &QValueAxis::rangeChanged, this, roundTicks);
    // Called once by hand, as the signal comes with the next change of range and the axis has one
    // already.
    roundTicks();
    Redraw();
}

// Visibility is kept twice: m_shown for the automatic scale and Hover, and the copy in TrendLines
// for painting. Both must change together. The closing Redraw lets the scale fit the channels
// still shown.
void TrendWindow::ShowChannel(int channel, bool shown)
{
    const auto ch = static_cast<std::size_t>(channel);
    m_shown.at(ch) = shown;
    m_lines->SetShown(channel, shown);
    QLineSeries* series = m_legendLines.at(ch);
    series->setVisible(shown);
    // Hiding a series hides its entry too: the channel's entry stays,
    // dimmed, so that it can be clicked back.
    for (QLegendMarker* marker : m_chart->legend()->markers(series)) {
        marker->setVisible(true);
        QColor label = marker->labelBrush().color();
        label.setAlphaF(shown ? 1.0F : 0.4F);
        marker->setLabelBrush(label);
    }
    Redraw();
}

// The list's index picks from kTrendBlocks, so the two must keep the same order. An index of -1,
// for no choice, is taken as the first block.
const RegisterBlock& TrendWindow::ChosenBlock() const
{
    return BlockInfo(kTrendBlocks.at(static_cast<std::size_t>(std::max(0, m_block->currentIndex()))));
}

void TrendWindow::BlockChosen()
{
    // Readings of the two blocks count in different units: a new block starts a new plot.
    m_series = std::make_unique<TrendSeries>(ChosenBlock().divisor);
    Redraw();
    ShowStats();
}

bool TrendWindow::Running() const
{
    return m_timer->isActive();
}

void TrendWindow::Start()
{
    if (Running())
        return;
    if (!m_line.PortOpen()) {
        Report(tr("请先打开串口"));
        return;
    }
    // Without a station from the line nothing is started and the buttons stay as they were.
    const std::optional<std::uint8_t> station = m_line.ChosenStation();
    if (!station)
        return;
    // Fixed for the whole run: choosing another station in the main window has no effect until the
    // next Start.
    m_station = *station;
    m_timer->start();
    m_start->setEnabled(false);
    m_stop->setEnabled(true);
    m_block->setEnabled(false);
    // Cleared before the first read, so that a refusal reported by ReadNow stays visible.
    Report(QString());
    // The timer first fires after a full interval; this read fills the wait.
    ReadNow();
}

// A read already handed to the line is not called back, and its answer is still recorded. The
// block list stays locked while a log is open.
void TrendWindow::Stop()
{
    m_timer->stop();
    m_start->setEnabled(true);
    m_stop->setEnabled(false);
    m_block->setEnabled(!m_log);
}

// Empties the plot and the figures. An open log and the timer carry on, so the next read starts
// the plot again.
void TrendWindow::Clear()
{
    m_series->Clear();
    Redraw();
    ShowStats();
}

// Time for the readings that does not jump when the system clock is set. The unsigned difference
// survives the counter's wrap after about 49.7 days: from 0xFFFFFFF0 to 0x10 is 0x20, or 32 ms. It
// has to be called at least once in each such period, or a whole turn is lost.
std::int64_t TrendWindow::NowMs()
{
    const std::uint32_t tick = m_ticks.GetTickCount();
    m_elapsedMs += static_cast<std::uint32_t>(tick - m_lastTick);
    m_lastTick = tick;
    return m_originMs + m_elapsedMs;
}

void TrendWindow::ReadNow()
{
    // One read at a time: a tick that finds the last one unanswered is skipped and leaves no gap,
    // so a slow line lowers the rate and builds no queue.
    if (m_readOut)
        return;
    const RegisterBlock& block = ChosenBlock();
    const ByteFrame frame = ReadRequest(m_station, block.address, block.RegisterCount());
    QPointer<TrendWindow> self(this);
    // Set before the submit, because Answered clears it: set afterwards, it would stay on for good
    // if the answer came within the call.
    m_readOut = true;
    const bool sent = m_line.SubmitRequest(
        frame,
        [self](const Exchange& exchange) {
            // The reading is dated when its answer arrives, not when it was sent.
            if (self)
                self->Answered(self->NowMs(), exchange);
        },
        !m_inMonitor->isChecked());
    if (!sent) {
        m_readOut = false;
        // A refused read is recorded without values, so the plot shows a gap instead of a line
        // drawn across it.
        Record(NowMs(), std::nullopt);
        Report(tr("串口未打开或正在自动查找: 未读取"));
    }
}

void TrendWindow::Answered(std::int64_t atMs, const Exchange& exchange)
{
    // Cleared first, so that the next tick may read again however this one turned out.
    m_readOut = false;
    std::optional<TrendSeries::Words> words;
    if (exchange.Replied() && exchange.answer.HasValues()) {
        TrendSeries::Words read{};
        // It is all channels or none: a reply that does not yield the full set of words is
        // recorded as a gap, not as a partial reading.
        if (const auto whole = ReplyWords(exchange.answer.reply, read.size())) {
            std::copy(whole->begin(), whole->end(), read.begin());
            words = read;
        }
    }
    Record(atMs, words);
    // A port closed or lost under the read is not the unit's silence.
    if (exchange.status == ExchangeStatus::LineFailed)
        Report(tr("串口未打开或正在自动查找: 未读取"));
    else if (!exchange.Replied())
        Report(tr("无应答"));
    else if (!words)
        Report(tr("应答无温度值"));
    else
        Report(QString());
}

// Takes every outcome of a read, with no words standing for a gap. The series gets it before the
// log, so a failing file costs no reading on the plot.
void TrendWindow::Record(std::int64_t atMs, std::optional<TrendSeries::Words> words)
{
    m_series->Add(atMs, words);
    if (m_log) {
        std::optional<std::span<const std::uint16_t>> logged;
        if (words)
            logged = std::span<const std::uint16_t>(*words);
        if (const auto failure = m_log->Add(QDateTime::fromMSecsSinceEpoch(atMs), logged)) {
            Report(*failure);
            // The log is dropped before the box is unticked. Unticking calls SetLogging, which
            // would otherwise finish the failed log and replace the failure just reported.
            m_log.reset();
            m_logToFile->setChecked(false);
        }
    }
    Redraw();
    ShowStats();
}

// Picks the time span, thins each channel to about one column a pixel, sets both axes and hands
// the lines over. It is called for every read, zoom and change of scale, so its cost follows the
// plot's width more than the number of points drawn.
void TrendWindow::Redraw()
{
    if (m_timeAxis == nullptr)
        return; // the controls are being built, the chart not yet
    const TrendSeries& series = *m_series;
    std::int64_t from = m_viewFromMs;
    std::int64_t to = m_viewToMs;
    if (m_follow) {
        from = m_originMs;
        // With no readings yet the plot shows one minute from the window's origin.
        to = from + 60'000;
        if (series.Size() > 0) {
            from = series.TimeAt(0);
            // Ends just past the last reading, and at least a second after the first, so that a
            // single reading still gives a span to draw in.
            to = std::max(series.TimeAt(series.Size() - 1) + 1, from + 1000);
        }
    }
    // A line attached to the axis sets its range too: neither that nor
    // ours is the operator's zoom.
    m_settingRange = true;
    // The plot area can have no width before the first layout; one column avoids a division by
    // zero.
    const int columns = std::max(1, static_cast<int>(m_chart->plotArea().width()));
    const double columnMs = static_cast<double>(to - from) / columns;
    // Starting from infinities, low stays above high when no shown channel has a value, and the
    // automatic scale is then left as it is.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    std::array<std::vector<QPolygonF>, kChannelCount> lines;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        auto& stretches = lines.at(static_cast<std::size_t>(ch));
        for (const TrendSeries::Column& column : series.Decimate(ch, from, to, columns)) {
            // The first column, or one that follows a gap, opens a new stretch; TrendLines does
            // not join stretches.
            if (stretches.empty() || column.breakBefore)
                stretches.emplace_back();
            // The middle of the column: 60000 ms over 600 columns is 100 ms each, so column 3 is
            // drawn at 350 ms. Its lowest and highest values share that x, so a short peak
            // survives the thinning as an upright stroke.
            const double x = static_cast<double>(from) + (column.column + 0.5) * columnMs;
            stretches.back() << QPointF(x, column.minimum);
            if (column.maximum != column.minimum)
                stretches.back() << QPointF(x, column.maximum);
            if (m_shown.at(static_cast<std::size_t>(ch))) {
                low = std::min(low, column.minimum);
                high = std::max(high, column.maximum);
            }
        }
    }
    // The axis signals within this call. Without the flag ViewChanged would end the following and
    // call Redraw again from inside itself.
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(to));
    m_settingRange = false;
    // A chosen scale keeps its upper end at least 0.1 above the lower: 50 and 20 give 50 to 50.1.
    // The automatic one adds 5 % on either side but no less than 0.5, so 20 to 40 becomes 19 to
    // 41, and a steady 25 becomes 24.5 to 25.5.
    if (!m_autoScale->isChecked())
        m_valueAxis->setRange(m_scaleLow->value(), std::max(m_scaleHigh->value(), m_scaleLow->value() + 0.1));
    else if (low <= high)
        m_valueAxis->setRange(low - std::max(0.5, (high - low) * 0.05), high + std::max(0.5, (high - low) * 0.05));
    for (int ch = 0; ch < kChannelCount; ++ch)
        m_lines->SetLine(ch, std::move(lines.at(static_cast<std::size_t>(ch))));
}

// Reached by the rubber band, the wheel and a drag alike, since all of them move the time axis.
// FollowAll is the way back to the whole plot.
void TrendWindow::ViewChanged()
{
    if (m_settingRange)
        return;
    // The operator zoomed: the plot stays on that span while reads come in.
    m_follow = false;
    m_viewFromMs = m_timeAxis->min().toMSecsSinceEpoch();
    // At least 1 ms wide, so that a very deep zoom cannot leave an empty span.
    m_viewToMs = std::max<std::int64_t>(m_timeAxis->max().toMSecsSinceEpoch(), m_viewFromMs + 1);
    // The lines were thinned for the former span and have to be made again for this one.
    Redraw();
}

void TrendWindow::FollowAll()
{
    m_follow = true;
    Redraw();
}

void TrendWindow::Hover(QPointF at)
{
    // The read nearest the pointer in time, and of its channels the one
    // whose value is drawn nearest the pointer, within a few pixels.
    constexpr double kReach = 6;
    // The pointer is given in the viewport's pixels; it goes through the scene into the chart's
    // coordinates, which the plot area and the mapping use.
    const QPointF point = m_chart->mapFromScene(m_chartView->viewportTransform().inverted().map(at));
    // Any of the series would do for the mapping, as all are attached to the same two axes.
    QLineSeries* axes = m_legendLines.front();
    std::optional<std::size_t> read;
    if (m_chart->plotArea().contains(point))
        read = m_series->Nearest(static_cast<std::int64_t>(m_chart->mapToValue(point, axes).x()));
    int nearest = -1;
    double nearestValue = 0;
    // Doubles as the limit and the best so far. The distance is the larger of the two offsets: 2
    // across and 5 down counts as 5 and is in reach, 7 across is not. At equal distance the later
    // channel wins.
    double distance = kReach;
    for (int ch = 0; read && ch < kChannelCount; ++ch) {
        const std::optional<double> value = m_series->ValueAt(*read, ch);
        if (!value || !m_shown.at(static_cast<std::size_t>(ch)))
            continue;
        const QPointF drawn = m_chart->mapToPosition(QPointF(static_cast<double>(m_series->TimeAt(*read)), *value), axes);
        const double away = std::max(std::abs(drawn.x() - point.x()), std::abs(drawn.y() - point.y()));
        if (away <= distance) {
            distance = away;
            nearest = ch;
            nearestValue = *value;
        }
    }
    // Moving off a point clears the status just when it still shows a point, so other messages are
    // not wiped by the mouse.
    if (nearest >= 0)
        ShowPoint(nearest, m_series->TimeAt(*read), nearestValue);
    else if (m_showingPoint)
        Report(QString());
}

void TrendWindow::ShowPoint(int channel, std::int64_t timeMs, double value)
{
    const int decimals = Decimals();
    Report(tr("%1  %2  %3 ℃")
               .arg(ChannelName(channel), QDateTime::fromMSecsSinceEpoch(timeMs).toString(QStringLiteral("HH:mm:ss")),
                    QString::number(value, 'f', decimals)));
    // Must follow Report, which resets the flag for each text it shows.
    m_showingPoint = true;
}

int TrendWindow::Decimals() const
{
    // As the block counts: tenths or hundredths of a degree.
    return m_series->UnitsPerDegree() >= 100 ? 2 : 1;
}

// A channel without a figure shows "-". The cells are created on the first call and reused later,
// as this runs after every read.
void TrendWindow::ShowStats()
{
    const int decimals = Decimals();
    const auto text = [decimals](const std::optional<double>& value) {
        return value ? QString::number(*value, 'f', decimals) : QStringLiteral("-");
    };
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const TrendSeries::ChannelStats& stats = m_series->Stats(ch);
        // A mean of tenths tells more than a tenth: 24.98, not 25.0.
        const QString mean = stats.mean ? QString::number(*stats.mean, 'f', 2) : text(stats.mean);
        const QString cells[] = {text(stats.last), text(stats.minimum), text(stats.maximum), mean};
        for (int column = 0; column < static_cast<int>(std::size(cells)); ++column) {
            QTableWidgetItem* item = m_stats->item(ch, column);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                m_stats->setItem(ch, column, item);
            }
            item->setText(cells[column]);
        }
    }
}

void TrendWindow::SetLogging(bool on)
{
    // Acts when the box and m_log disagree; a call that finds them in step does nothing.
    if (on && !m_log) {
        const QString path = m_chooseFile(tr("记录到文件"), QStringLiteral("CSV (*.csv)"));
        // An empty path means the dialog was cancelled: no log is made and no message shown.
        auto log = path.isEmpty() ? nullptr : std::make_unique<ReadingsLog>(path, m_series->UnitsPerDegree());
        const std::optional<QString> failure = log ? log->Open() : std::nullopt;
        if (!log || failure) {
            if (failure)
                Report(*failure);
            // Unticks without a signal, so that a cancelled or failed opening does not come back
            // here as a request to stop.
            const QSignalBlocker quiet(m_logToFile);
            m_logToFile->setChecked(false);
            return;
        }
        m_log = std::move(log);
        // The log was given the present units per degree, so the block must not change while it is
        // open.
        m_block->setEnabled(false);
        Report(tr("记录到 %1").arg(path));
    } else if (!on && m_log) {
        // Finish has to come before the reset, as it is what tells whether the file was completed.
        const std::optional<QString> failure = m_log->Finish();
        m_log.reset();
        Report(failure.value_or(tr("记录已保存")));
        m_block->setEnabled(!Running());
    }
}

void TrendWindow::SavePlot()
{
    const QString path = m_chooseFile(tr("保存图像"), QStringLiteral("PNG (*.png)"));
    if (path.isEmpty())
        return;
    // The picture is built in memory first, so an image that cannot be made is reported before the
    // chosen file is written. It is the view as it stands, zoom and hidden channels included.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!m_chartView->grab().save(&buffer, "PNG")) {
        Report(tr("%1: 图像无法生成").arg(path));
        return;
    }
    const std::optional<QString> failure = SaveWholeFile(path, png);
    Report(failure.value_or(tr("图像已保存: %1").arg(path)));
}

void TrendWindow::Report(const QString& text)
{
    // Marks the new text as no point reading, which keeps Hover from clearing it.
    m_showingPoint = false;
    m_status->setText(text);
}

// Returning true keeps an event from the chart view. The wheel and plain left drags are taken
// here; the rest goes on to it, so its own zooming still works.
bool TrendWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_chartView->viewport())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::Wheel) {
        // The wheel pans in time: a notch (120) up goes back a tenth of the
        // plot's width, down forward.
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // On a plot 600 pixels wide a notch up scrolls by -120 * 600 / 1200, or -60 pixels.
        // Through ViewChanged this also ends the following of new reads.
        m_chart->scroll(-wheel->angleDelta().y() * m_chart->plotArea().width() / 1200.0, 0);
        return true;
    }
    return DragToPan(*event);
}

bool TrendWindow::DragToPan(const QEvent& event)
{
    // A plain left drag takes the plot along in time, as a sheet of paper is
    // pulled; with Shift held the chart view's rubber band zooms instead.
    switch (event.type()) {
    case QEvent::MouseButtonPress: {
        const auto& mouse = static_cast<const QMouseEvent&>(event);
        // Other buttons, and a left press with Shift, are left to the chart view, which needs the
        // press to start its rubber band.
        if (mouse.button() != Qt::LeftButton || (mouse.modifiers() & Qt::ShiftModifier) != 0)
            return false;
        m_dragFrom = mouse.position();
        m_chartView->viewport()->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseMove: {
        // With no drag of ours the move serves Hover and is still passed on, since the rubber band
        // may be following it.
        if (!m_dragFrom) {
            Hover(static_cast<const QMouseEvent&>(event).position());
            return false;
        }
        const QPointF at = static_cast<const QMouseEvent&>(event).position();
        // Each step scrolls by the way since the last move, so the start is carried along: from
        // 100 to 90 to 70 scrolls by 10 and then 20. Measured from the first press, the steps
        // would add up too far.
        m_chart->scroll(m_dragFrom->x() - at.x(), 0);
        m_dragFrom = at;
        return true;
    }
    case QEvent::MouseButtonRelease:
        // A release that does not end our drag belongs to the chart view, which finishes its own
        // zoom with it.
        if (!m_dragFrom || static_cast<const QMouseEvent&>(event).button() != Qt::LeftButton)
            return false;
        m_dragFrom.reset();
        m_chartView->viewport()->setCursor(Qt::OpenHandCursor);
        return true;
    default: return false;
    }
}

// Stop comes first, so that SetLogging finds reading at an end and unlocks the block list when
// unticking closes the log. The readings stay in the series.
void TrendWindow::closeEvent(QCloseEvent* event)
{
    Stop();
    m_logToFile->setChecked(false);
    QWidget::closeEvent(event);
}
