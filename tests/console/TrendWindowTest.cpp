// The trend window on the main window's line in driven time: its reads at
// the interval, the operator's clicks between them, a unit that falls
// silent and comes back, the log and the exports.
#include "DrivenLine.h"
#include "files/SpecialPlaces.h"

#include "console/AdvancedWindows.h"
#include "console/TrendWindow.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QWheelEvent>

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The reads with the CRC worked out apart from the console's codec.
const std::string kReadTemperatures = "01 03 00 28 00 08 C4 04";
// Eight registers as above, but from 0x3C instead of 0x28: the read sent when the second entry of
// "TrendBlock" is chosen.
const std::string kReadFineTemperatures = "01 03 00 3C 00 08 84 00";

// The fake line's write hook plays the unit: it notes each request and its time, then queues the
// answer in m_due. RunTrend moves the time on and fires the trend's timer when it is due. m_sentAt
// and m_frames are filled together, so one index names the same request in both until a test
// clears one of them.
class TrendOnTheLine : public DrivenLine {
protected:
    // A unit at station 1 that answers any read of n registers from m_words,
    // after latencyMs, unless it is silent.
    void StartTrend(std::uint32_t latencyMs = 20)
    {
        StartDriven({latencyMs, false, false}, true);
        fake.SetWriteHook([this, latencyMs](std::int32_t, const ByteFrame& request) {
            m_sentAt.push_back(Now());
            m_frames.push_back(BytesToHexText(request));
            // The request is already noted above, so a read that a silent unit leaves unanswered
            // still counts in m_frames.
            if (m_silent || request.size() != 8 || request[1] != 0x03)
                return;
            // The answer's length follows the low byte of the register count: 8 registers give a
            // byte count of 16 and 16 data bytes, high byte first. The start address is not looked
            // at, so a read from 0x28 and one from 0x3C both begin at m_words[0]. More than 8
            // registers would make at() throw.
            ByteFrame answer{request[0], 0x03, static_cast<std::uint8_t>(2 * request[5])};
            for (std::size_t k = 0; k < request[5]; ++k) {
                answer.push_back(static_cast<std::uint8_t>(m_words.at(k) >> 8));
                answer.push_back(static_cast<std::uint8_t>(m_words.at(k)));
            }
            m_due.push_back({Now() + latencyMs, WithCrc16(answer)});
        });
        m_windows = window->findChild<AdvancedWindows*>(QStringLiteral("AdvancedWindows"));
        ASSERT_NE(m_windows, nullptr);
        // The lambda returns m_chosen as it stands when the window asks, so a test sets the path
        // before it ticks the log box or clicks a save button.
        m_windows->SetFileChooser([this](const QString&, const QString&) { return m_chosen; });
        Click("TrendOpen");
        trend = m_windows->Trend();
        ASSERT_NE(trend, nullptr);
    }

    template <typename T>
    T* InTrend(const char* name)
    {
        // EXPECT_NE does not end the test, so the name in the message is what tells which control
        // a null pointer stood for.
        auto* control = trend->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    void StartReading(double seconds)
    {
        InTrend<QDoubleSpinBox>("TrendInterval")->setValue(seconds);
        InTrend<QAbstractButton>("TrendStart")->click();
        // The first read goes out on the click itself, so the timer is first due one interval
        // later. The interval is taken from the timer, not from seconds, because the spin box may
        // have limited the value.
        m_trendDue = Now() + static_cast<std::uint32_t>(InTrend<QTimer>("TrendTimer")->interval());
    }

    // The line's timers as DrivenLine runs them, and the trend's interval.
    void RunTrend(std::uint32_t ms)
    {
        // Each step runs the line for 1 ms before it looks at the trend's timer, so an answer due
        // in that millisecond is handled ahead of the next read. m_trendDue is renewed only when
        // the timer fires: a test that changes the interval while reading has to set it itself.
        QTimer* timer = InTrend<QTimer>("TrendTimer");
        for (std::uint32_t i = 0; i < ms; ++i) {
            Run(1);
            if (timer->isActive() && Now() >= m_trendDue) {
                m_trendDue = Now() + static_cast<std::uint32_t>(timer->interval());
                FireTimer(timer);
            }
        }
    }

    std::size_t FramesLike(const std::string& frame) const
    {
        return static_cast<std::size_t>(std::count(m_frames.begin(), m_frames.end(), frame));
    }

    QList<QLineSeries*> Lines(const QString& channel)
    {
        // Series are matched by name and all matches returned, since a channel may be drawn by
        // more than one. The cast holds only as long as a series with a channel's name is a
        // QLineSeries.
        QList<QLineSeries*> lines;
        for (QAbstractSeries* series : InTrend<QChartView>("TrendChart")->chart()->series())
            if (series->name() == channel)
                lines << static_cast<QLineSeries*>(series);
        return lines;
    }

    // Twenty reads at 1 s in view, and the plot's time axis.
    QDateTimeAxis* TwentySecondsOfReads()
    {
        // Reads go out at 0, 1000, ... 20000 ms. The half second on top lets the last answer come
        // in and leaves the next read half a second away.
        StartReading(1);
        RunTrend(20'500);
        return static_cast<QDateTimeAxis*>(InTrend<QChartView>("TrendChart")->chart()->axes(Qt::Horizontal).front());
    }

    // Rows are channels counted from 0; columns 0 to 3 are last, minimum, maximum and mean.
    // Stat(4, 3) is the mean of CH5.
    QString Stat(int channel, int column) { return InTrend<QTableWidget>("TrendStats")->item(channel, column)->text(); }

    AdvancedWindows* m_windows = nullptr;
    TrendWindow* trend = nullptr;
    // Looked at when a request goes out, so a test can switch it in mid-run; an answer already
    // queued in m_due still arrives.
    bool m_silent = false;
    // 25.3, 25.6, in error, 0, -0.5, 100, 0.1, 250.1 at 0.1 °C.
    std::array<std::uint16_t, 8> m_words{253, 256, 0xF800, 0, 0xFFFB, 1000, 1, 2501};
    std::vector<std::string> m_frames;
    // Driven time at which RunTrend next fires the trend's timer, kept here because the QTimer's
    // own clock plays no part.
    std::uint32_t m_trendDue = 0;
    QTemporaryDir m_folder;
    QString m_chosen;
};

TEST_F(TrendOnTheLine, ReadsTheEightTemperaturesAtTheInterval)
{
    StartTrend();
    StartReading(0.5);
    // Stops 10 ms before the read at 3000 would go out, so exactly six are sent and the last, at
    // 2500, has its answer.
    RunTrend(2990); // reads at 0, 500, ... 2500 ms
    EXPECT_EQ(m_frames, std::vector<std::string>(6, kReadTemperatures));
    for (std::size_t i = 1; i < m_sentAt.size(); ++i)
        EXPECT_EQ(m_sentAt[i] - m_sentAt[i - 1], 500u) << i;
    const TrendSeries& series = trend->Series();
    ASSERT_EQ(series.Size(), 6u);
    for (std::size_t i = 1; i < series.Size(); ++i)
        EXPECT_EQ(series.TimeAt(i) - series.TimeAt(i - 1), 500) << i;
    EXPECT_EQ(series.ValueAt(5, 0), 25.3);
    EXPECT_EQ(series.ValueAt(5, 2), std::nullopt) << "CH3 is in error";

    // Last, minimum, maximum, mean of CH1, CH5 and CH3.
    EXPECT_EQ(Stat(0, 0), QStringLiteral("25.3"));
    // 0xFFFB is -5 as a signed word, so -0.5 °C; the mean has one decimal more than the reading,
    // hence "-0.50".
    EXPECT_EQ(Stat(4, 3), QStringLiteral("-0.50"));
    EXPECT_EQ(Stat(2, 0), QStringLiteral("-"));

    // A new interval takes effect at once.
    InTrend<QDoubleSpinBox>("TrendInterval")->setValue(2);
    // The changed interval counts from now, and RunTrend cannot see that by itself. The 6100 ms
    // then hold the reads at 2000, 4000 and 6000, with 100 ms left for the last answer.
    m_trendDue = Now() + 2000;
    m_sentAt.clear();
    RunTrend(6100);
    ASSERT_EQ(m_sentAt.size(), 3u);
    EXPECT_EQ(m_sentAt[1] - m_sentAt[0], 2000u);
}

// Tenths that waver about 25 °C: 25.0 four times and 24.9 once is a mean
// of 124.9 / 5 = 24.98, which a tenth would show as 25.0.
TEST_F(TrendOnTheLine, TheMeanOfTenthsInHundredths)
{
    StartTrend();
    m_words[0] = 250;
    StartReading(1);
    // Each next word between two reads, as a unit's reading changes.
    for (const std::uint16_t word : {249, 250, 250, 250}) {
        // The read at 0 finds 250. The words set at 500, 1500, 2500 and 3500 ms are met by the
        // reads at 1000 to 4000, so the series holds 250, 249, 250, 250, 250.
        RunTrend(500);
        m_words[0] = word;
        RunTrend(500);
    }
    RunTrend(100); // the last read's answer
    ASSERT_EQ(trend->Series().Stats(0).count, 5u);
    EXPECT_EQ(Stat(0, 3), QStringLiteral("24.98"));
    EXPECT_EQ(Stat(0, 0), QStringLiteral("25.0")) << "a reading stays in its own tenths";
    EXPECT_EQ(Stat(0, 1), QStringLiteral("24.9"));
    EXPECT_EQ(Stat(2, 3), QStringLiteral("-")) << "CH3 is in error throughout";
}

// The temperature axis's ticks on multiples of 1, 2 or 5 times a power of
// ten, six steps at most, for the automatic scale and for fixed ones.
TEST_F(TrendOnTheLine, TheTemperatureAxisIsTickedOnRoundValues)
{
    StartTrend();
    auto* axis = static_cast<QValueAxis*>(InTrend<QChartView>("TrendChart")->chart()->axes(Qt::Vertical).front());
    // Dynamic ticks are laid from the anchor in steps of the interval, so an anchor of 0 puts them
    // on multiples of the step, wherever the axis begins. The label format must carry as many
    // decimals as the step needs.
    const auto expectTicks = [axis](double step, const char* format) {
        EXPECT_EQ(axis->tickType(), QValueAxis::TicksDynamic);
        EXPECT_EQ(axis->tickAnchor(), 0.0);
        EXPECT_DOUBLE_EQ(axis->tickInterval(), step) << axis->min() << " to " << axis->max();
        EXPECT_EQ(axis->labelFormat(), QString::fromLatin1(format));
    };
    // -0.5 to 250.1 read, with 5 % of the span either side: -13.03 to
    // 262.63, 275.66 wide, 45.9 the least step.
    StartReading(1);
    RunTrend(1500);
    EXPECT_NEAR(axis->min(), -13.03, 1e-9);
    EXPECT_NEAR(axis->max(), 262.63, 1e-9);
    expectTicks(50, "%.0f");

    // 30.9 - 19.3 = 11.6, and 11.6 / 6 = 1.93, so the next round step is 2.
    InTrend<QCheckBox>("TrendAutoScale")->setChecked(false);
    InTrend<QDoubleSpinBox>("TrendScaleLow")->setValue(19.3);
    InTrend<QDoubleSpinBox>("TrendScaleHigh")->setValue(30.9);
    expectTicks(2, "%.0f"); // 20, 22, ... 30
    // The low end is moved first: 24.9 to 30.9 is still a proper scale on the way. The final span
    // of 0.2 over six steps is 0.033, which rounds up to 0.05 and needs two decimals.
    InTrend<QDoubleSpinBox>("TrendScaleLow")->setValue(24.9);
    InTrend<QDoubleSpinBox>("TrendScaleHigh")->setValue(25.1);
    expectTicks(0.05, "%.2f"); // 24.90, 24.95, ... 25.10
}

TEST_F(TrendOnTheLine, TheIntervalIsHalfASecondToAnHour)
{
    StartTrend();
    auto* interval = InTrend<QDoubleSpinBox>("TrendInterval");
    // A value out of range is taken as the nearer end: 0.1 s becomes 500 ms and 5000 s becomes
    // 3,600,000 ms. The timer follows the box even before reading is started.
    interval->setValue(0.1);
    EXPECT_EQ(InTrend<QTimer>("TrendTimer")->interval(), 500);
    interval->setValue(5000);
    EXPECT_EQ(InTrend<QTimer>("TrendTimer")->interval(), 3'600'000);
}

TEST_F(TrendOnTheLine, TheFineBlockInHundredths)
{
    StartTrend();
    // 2501 is 25.01 in hundredths but would be 250.1 in tenths, so a wrong scale shows at once.
    // The block is chosen before the start because its box is disabled while reading.
    m_words[0] = 2501;
    InTrend<QComboBox>("TrendBlock")->setCurrentIndex(1);
    StartReading(1);
    RunTrend(100);
    EXPECT_EQ(m_frames, std::vector<std::string>{kReadFineTemperatures});
    EXPECT_EQ(trend->Series().Stats(0).last, 25.01);
    EXPECT_EQ(Stat(0, 0), QStringLiteral("25.01"));
    EXPECT_FALSE(InTrend<QComboBox>("TrendBlock")->isEnabled()) << "no change of unit while reading";
}

// delayMs is what is left of the exchange the click falls into: latencyMs less the time since the
// last read went out, or 0 once its answer is in. WhileAReadIsOut has 300 - 100 = 200;
// JustAfterAReadWentOut comes 1 ms after the read at 500, so 300 - 1 = 299.
struct Interleaved {
    const char* name;
    std::uint32_t latencyMs;
    std::uint32_t clickAtMs; // after the trend's first read went out
    std::uint32_t delayMs;   // until the click's frame goes out
};

// googletest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of the bytes of the struct.
void PrintTo(const Interleaved& row, std::ostream* out)
{
    *out << row.name;
}

// Reads every 500 ms from 0. A click behind a read waits for that read's
// answer, no more: its frame goes out when the answer is in (and the
// window's answer poll has taken it, 2 ms at most).
const Interleaved kInterleaved[] = {
    {"WhileTheLineIsFree", 20, 200, 0},
    {"WhileAReadIsOut", 300, 100, 200},
    {"JustAfterAReadWentOut", 300, 501, 299},
};

class ClicksBetweenReads : public TrendOnTheLine, public ::testing::WithParamInterface<Interleaved> {};

TEST_P(ClicksBetweenReads, AClickWaitsAtMostOneExchange)
{
    const Interleaved& row = GetParam();
    StartTrend(row.latencyMs);
    StartReading(0.5);
    RunTrend(row.clickAtMs);
    // Counts every frame sent so far, a read still awaited included. The click's frame has to be
    // the next one, at exactly this index, although reads of the trend fall due behind it.
    const std::size_t before = m_frames.size();
    const std::uint32_t clickedAt = Now();
    Click("Command8"); // CH1 alone
    RunTrend(3000);

    const auto click = std::find(m_frames.begin() + static_cast<std::ptrdiff_t>(before), m_frames.end(),
                                 std::string("01 03 00 28 00 01 04 02"));
    ASSERT_NE(click, m_frames.end());
    const auto at = static_cast<std::size_t>(click - m_frames.begin());
    EXPECT_EQ(at, before) << "no read of the trend goes before the click";
    EXPECT_GE(m_sentAt[at] - clickedAt, row.delayMs);
    EXPECT_LE(m_sentAt[at] - clickedAt, row.delayMs + 2);
    EXPECT_EQ(Box("CH1")->text(), QStringLiteral("25.3"));
    EXPECT_GE(trend->Series().Size(), 4u) << "the trend reads on";
}

INSTANTIATE_TEST_SUITE_P(Table, ClicksBetweenReads, ::testing::ValuesIn(kInterleaved),
                         [](const auto& info) { return std::string(info.param.name); });

// The port closed under a read still awaited: the trend says so, never
// that the unit fell silent.
TEST_F(TrendOnTheLine, APortClosedUnderAReadIsNotTheUnitsSilence)
{
    StartTrend();
    StartReading(1);
    RunTrend(500); // the read at 0 answered
    m_silent = true;
    RunTrend(600); // the read at 1000 awaited
    // A read still awaited is not in the series yet. Closing the port ends it as missed, which
    // adds one entry without values.
    const std::size_t read = trend->Series().Size();
    Click("cmdClosePort");
    EXPECT_EQ(InTrend<QLabel>("TrendStatus")->text(), QStringLiteral("串口未打开或正在自动查找: 未读取"));
    EXPECT_EQ(trend->Series().Size(), read + 1) << "a gap where the read was";
}

TEST_F(TrendOnTheLine, AUnitThatFallsSilentLeavesAGapThenReadsOn)
{
    StartTrend();
    m_chosen = m_folder.filePath(QStringLiteral("trend.csv"));
    // Ticked before the first read, so the log covers the whole run and its rows can be compared
    // with Series().Size() at the end.
    InTrend<QCheckBox>("TrendLog")->setChecked(true);
    StartReading(1);
    RunTrend(2500); // read at 0, 1000, 2000
    m_silent = true;
    RunTrend(4000);
    EXPECT_EQ(InTrend<QLabel>("TrendStatus")->text(), QStringLiteral("无应答"));
    m_silent = false;
    RunTrend(4000);
    InTrend<QCheckBox>("TrendLog")->setChecked(false);

    // Reads, then missed ones, then reads again; never a zero in CH1.
    const TrendSeries& series = trend->Series();
    // One mark for each run of like entries: v for 25.3, - for a missed read, ? for another value.
    // Read, read, read, missed, missed, read becomes "v-v", so the test does not depend on how
    // many reads were missed.
    std::string shape;
    for (std::size_t i = 0; i < series.Size(); ++i) {
        const std::optional<double> ch1 = series.ValueAt(i, 0);
        const char mark = ch1 ? (*ch1 == 25.3 ? 'v' : '?') : '-';
        if (shape.empty() || shape.back() != mark)
            shape += mark;
    }
    EXPECT_EQ(shape, "v-v");
    EXPECT_EQ(series.Stats(0).minimum, 25.3);
    std::size_t values = 0;
    for (std::size_t i = 0; i < series.Size(); ++i)
        values += series.ValueAt(i, 0) ? 1 : 0;
    EXPECT_EQ(series.Stats(0).count, values) << "the missed reads are not counted";
    EXPECT_DOUBLE_EQ(*series.Stats(0).mean, 25.3);

    // The plot's CH1 breaks at the gap into two stretches, none at zero.
    const std::vector<QPolygonF>& stretches = trend->Lines().Stretches(0);
    for (const QPolygonF& stretch : stretches)
        for (const QPointF& point : stretch)
            EXPECT_EQ(point.y(), 25.3);
    EXPECT_EQ(stretches.size(), 2U);

    // Every read in the log, with its status; numbers only in its cells.
    QFile log(m_chosen);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = log.readAll().split('\n');
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows[0], "time,status,CH1,CH2,CH3,CH4,CH5,CH6,CH7,CH8");
    std::string statuses;
    std::size_t logged = 0;
    for (const QByteArray& row : rows.mid(1)) {
        if (row.isEmpty())
            continue;
        ++logged;
        // The time differs from run to run, so it is cut off before the comparison. A read row has
        // an empty cell for CH3, which is in error; a missed row has the status and eight empty
        // cells. Runs are folded as for shape.
        const QByteArray cells = row.mid(row.indexOf(',') + 1);
        const char mark = cells == "read,25.3,25.6,,0,-0.5,100,0.1,250.1" ? 'r' : cells == "missed,,,,,,,," ? 'm' : '?';
        if (statuses.empty() || statuses.back() != mark)
            statuses += mark;
    }
    EXPECT_EQ(statuses, "rmr");
    EXPECT_EQ(logged, series.Size());
}

TEST_F(TrendOnTheLine, EachReadIsInTheLogFileAsSoonAsItIsTaken)
{
    StartTrend();
    m_chosen = m_folder.filePath(QStringLiteral("trend.csv"));
    InTrend<QCheckBox>("TrendLog")->setChecked(true);
    StartReading(1);
    // The file under its name while the log runs: the header, then a row a
    // read, so that a crash of the console loses none of them.
    std::size_t rows = 0;
    for (std::uint32_t step = 0; step < 3; ++step) {
        RunTrend(1000);
        QFile log(m_chosen);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "the log is under its own name from the start";
        // A file that ends in a line break splits into a last empty piece. Header, one row and
        // that piece make 3, so the row count is the size less 2.
        const QList<QByteArray> lines = log.readAll().split('\n');
        ASSERT_EQ(lines.back(), "") << "it ends on a whole row";
        EXPECT_EQ(lines.front(), "time,status,CH1,CH2,CH3,CH4,CH5,CH6,CH7,CH8");
        EXPECT_EQ(static_cast<std::size_t>(lines.size()) - 2, trend->Series().Size()) << "one row a read so far";
        EXPECT_GT(trend->Series().Size(), rows);
        rows = trend->Series().Size();
    }
    EXPECT_EQ(FolderListing(m_folder.path().toStdString()), "trend.csv") << "no file beside it";
}

TEST_F(TrendOnTheLine, ALogThatCannotBeWrittenSaysSoAndLeavesTheOldFile)
{
    Places places;
    const Place place = places.FullDisk("time,status\n");
    // Where the machine cannot offer such a place, skip holds the reason and the test is skipped,
    // not failed.
    if (!place.skip.empty())
        GTEST_SKIP() << place.skip;
    StartTrend();
    m_chosen = QString::fromStdString(place.target.string());
    // The file is tried when the box is ticked, not at the first read: the box clears itself, the
    // status gives the system's error and the old content stays.
    InTrend<QCheckBox>("TrendLog")->setChecked(true);
    EXPECT_FALSE(InTrend<QCheckBox>("TrendLog")->isChecked());
    EXPECT_TRUE(InTrend<QLabel>("TrendStatus")->text().contains(QStringLiteral("No space left on device")))
        << InTrend<QLabel>("TrendStatus")->text().toStdString();
    EXPECT_EQ(ReadBytes(place.target), "time,status\n");
    StartReading(1);
    RunTrend(100);
    EXPECT_EQ(trend->Series().Size(), 1u) << "the plot goes on without the log";
}

TEST_F(TrendOnTheLine, TheLegendShowsAndHidesAChannel)
{
    StartTrend();
    StartReading(1);
    RunTrend(100);
    QLegendMarker* ch2 = nullptr;
    // The label alone is not enough: a marker that is not visible is no entry the operator could
    // click.
    for (QLegendMarker* marker : InTrend<QChartView>("TrendChart")->chart()->legend()->markers())
        if (marker->label() == QStringLiteral("CH2") && marker->isVisible())
            ch2 = marker;
    ASSERT_NE(ch2, nullptr);
    // The signal is emitted in place of a mouse click. Its effect is checked twice, on the chart's
    // series and on Lines().Shown(), where CH2 has index 1.
    emit ch2->clicked();
    for (QLineSeries* line : Lines(QStringLiteral("CH2")))
        EXPECT_FALSE(line->isVisible());
    EXPECT_FALSE(trend->Lines().Shown(1)) << "its line is not drawn";
    EXPECT_TRUE(trend->Lines().Shown(0));
    EXPECT_TRUE(ch2->isVisible()) << "the entry stays to click it back";
    for (QLineSeries* line : Lines(QStringLiteral("CH1")))
        EXPECT_TRUE(line->isVisible());
    emit ch2->clicked();
    for (QLineSeries* line : Lines(QStringLiteral("CH2")))
        EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(trend->Lines().Shown(1));
}

TEST_F(TrendOnTheLine, ReadsStayOutOfTheMonitorUnlessAskedFor)
{
    StartTrend();
    StartReading(1);
    RunTrend(1500);
    EXPECT_FALSE(Monitor().contains(QString::fromStdString(kReadTemperatures))) << Monitor().toStdString();
    // Takes effect while reading goes on; the next 1000 ms hold the read at 2000, the first that
    // may appear in the monitor.
    InTrend<QCheckBox>("TrendInMonitor")->setChecked(true);
    RunTrend(1000);
    EXPECT_TRUE(Monitor().contains(QString::fromStdString(kReadTemperatures))) << Monitor().toStdString();
}

TEST_F(TrendOnTheLine, StopClearAndAClosedPort)
{
    StartTrend();
    StartReading(1);
    RunTrend(1500);
    InTrend<QAbstractButton>("TrendStop")->click();
    // RunTrend keeps firing the timer as long as it is active, so a count that stands still over
    // three intervals shows that Stop reaches the timer and not just the button.
    const std::size_t sent = m_frames.size();
    RunTrend(3000);
    EXPECT_EQ(m_frames.size(), sent);
    InTrend<QAbstractButton>("TrendClear")->click();
    EXPECT_EQ(trend->Series().Size(), 0u);
    EXPECT_EQ(Stat(0, 0), QStringLiteral("-"));

    Click("cmdClosePort");
    InTrend<QAbstractButton>("TrendStart")->click();
    EXPECT_FALSE(trend->Running());
    EXPECT_EQ(InTrend<QLabel>("TrendStatus")->text(), QStringLiteral("请先打开串口"));
}

TEST_F(TrendOnTheLine, TheLineClosingUnderAReadIsAGap)
{
    // With an answer time of 300 ms, the first read is still out when the port is closed at 100
    // ms. Its entry is kept, without a value.
    StartTrend(300);
    StartReading(1);
    RunTrend(100);
    Click("cmdClosePort");
    ASSERT_EQ(trend->Series().Size(), 1u);
    EXPECT_EQ(trend->Series().ValueAt(0, 0), std::nullopt);
}

TEST_F(TrendOnTheLine, ThePlotAsPngAndTheMonitorAsText)
{
    StartTrend();
    StartReading(1);
    RunTrend(2500);
    trend->resize(900, 600);
    m_chosen = m_folder.filePath(QStringLiteral("trend.png"));
    InTrend<QAbstractButton>("TrendSavePlot")->click();
    const QImage image(m_chosen);
    ASSERT_FALSE(image.isNull());
    // The picture is in device pixels: a view of 800 by 500 at a ratio of 2 gives 1600 by 1000.
    EXPECT_EQ(image.size(), InTrend<QChartView>("TrendChart")->size() * InTrend<QChartView>("TrendChart")->devicePixelRatio());

    Click("Command8");
    RunTrend(500);
    m_chosen = m_folder.filePath(QStringLiteral("monitor.txt"));
    Click("MonitorSave");
    QFile saved(m_chosen);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), Monitor());
    EXPECT_TRUE(Monitor().contains(QStringLiteral("01 03 00 28 00 01"))) << "the click is in it";
}

TEST_F(TrendOnTheLine, OneTrendWindowAtATime)
{
    StartTrend();
    Click("TrendOpen");
    EXPECT_EQ(window->findChildren<TrendWindow*>().size(), 1);
    trend->close();
    // A closed window is deleted through a deferred event, and no event loop runs to deliver it.
    // From here on the trend member points to a deleted window, so the test asks m_windows
    // instead.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_windows->Trend(), nullptr);
    Click("TrendOpen");
    EXPECT_NE(m_windows->Trend(), nullptr);
}

TEST_F(TrendOnTheLine, AZoomedSpanStaysWhileReadsComeInUntilAll)
{
    StartTrend();
    StartReading(1);
    RunTrend(5500); // reads at 0 ... 5000 ms
    auto* axis = static_cast<QDateTimeAxis*>(
        InTrend<QChartView>("TrendChart")->chart()->axes(Qt::Horizontal).front());
    // A reference, so it also sees the reads that come in while the view is zoomed; the full span
    // after "TrendFit" therefore reaches the newest of them.
    const TrendSeries& series = trend->Series();
    // As a rubber band over the second and third read sets it.
    axis->setRange(QDateTime::fromMSecsSinceEpoch(series.TimeAt(1)),
                   QDateTime::fromMSecsSinceEpoch(series.TimeAt(2) + 1));
    RunTrend(2000);
    EXPECT_EQ(axis->min().toMSecsSinceEpoch(), series.TimeAt(1));
    qsizetype points = 0;
    for (const QPolygonF& stretch : trend->Lines().Stretches(0))
        points += stretch.size();
    EXPECT_EQ(points, 2) << "only the reads in the span are drawn";

    InTrend<QAbstractButton>("TrendFit")->click();
    EXPECT_EQ(axis->min().toMSecsSinceEpoch(), series.TimeAt(0));
    EXPECT_EQ(axis->max().toMSecsSinceEpoch(), series.TimeAt(series.Size() - 1) + 1);
}

TEST_F(TrendOnTheLine, TheWheelPansBackInTimeAndTheViewStaysThere)
{
    StartTrend();
    StartReading(1);
    RunTrend(10'500);
    QChartView* view = InTrend<QChartView>("TrendChart");
    auto* axis = static_cast<QDateTimeAxis*>(view->chart()->axes(Qt::Horizontal).front());
    const qint64 before = axis->min().toMSecsSinceEpoch();
    const qint64 width = axis->max().toMSecsSinceEpoch() - before;
    ASSERT_GT(view->chart()->plotArea().width(), 0);
    // An angle delta of 120 is one notch of a common wheel. It moves the view back by a tenth of
    // its width, 1 s for a span of 10 s. The event goes to the viewport, where a graphics view
    // takes its mouse and wheel input.
    QWheelEvent notchUp(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->viewport(), &notchUp);
    const qint64 panned = axis->min().toMSecsSinceEpoch();
    EXPECT_NEAR(static_cast<double>(before - panned), static_cast<double>(width) / 10, 2.0);
    RunTrend(3000);
    EXPECT_EQ(axis->min().toMSecsSinceEpoch(), panned) << "new reads do not move the view";
}

// A drag across the plot, in steps as the mouse moves, with or without Shift.
void Drag(QWidget* viewport, QPointF from, double dx, Qt::KeyboardModifiers modifiers)
{
    // A QMouseEvent carries the buttons held after the event, so press and moves name the left
    // button and the release names none.
    const auto send = [viewport, modifiers](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, modifiers);
        QCoreApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    constexpr int kSteps = 4;
    // For a dx of -120 the moves are at -30, -60, -90 and -120 pixels, so a pan made step by step
    // must add up to the whole distance.
    for (int step = 1; step <= kSteps; ++step)
        send(QEvent::MouseMove, from + QPointF(dx * step / kSteps, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + QPointF(dx, 0), Qt::NoButton);
}

struct PanCase {
    const char* name;
    double dx; // pixels; the plot moves along with the mouse
};

void PrintTo(const PanCase& c, std::ostream* os)
{
    *os << c.name;
}

const PanCase kPans[] = {
    {"LeftShowsLaterReads", -120},
    {"RightShowsEarlierReads", 80},
};

class TrendDragPans : public TrendOnTheLine, public ::testing::WithParamInterface<PanCase> {};

TEST_P(TrendDragPans, TheSpanMovesByTheDraggedWidthAndStays)
{
    StartTrend();
    QDateTimeAxis* axis = TwentySecondsOfReads();
    QChartView* view = InTrend<QChartView>("TrendChart");
    const qint64 min = axis->min().toMSecsSinceEpoch();
    const qint64 span = axis->max().toMSecsSinceEpoch() - min;
    const double width = view->chart()->plotArea().width();
    ASSERT_GT(width, 0);

    Drag(view->viewport(), view->chart()->plotArea().center(), GetParam().dx, Qt::NoModifier);
    // Dragged by dx pixels, the time under the mouse stays under it.
    const double expected = static_cast<double>(min) - GetParam().dx * static_cast<double>(span) / width;
    // The start moves against the mouse: with 20 s over a plot of 800 pixels, -120 pixels put it 3
    // s later. The 2 ms allow for times rounded to whole milliseconds.
    EXPECT_NEAR(static_cast<double>(axis->min().toMSecsSinceEpoch()), expected, 2.0);
    EXPECT_NEAR(static_cast<double>(axis->max().toMSecsSinceEpoch() - axis->min().toMSecsSinceEpoch()),
                static_cast<double>(span), 2.0)
        << "a pan, not a zoom";
    const qint64 panned = axis->min().toMSecsSinceEpoch();
    RunTrend(3000);
    EXPECT_EQ(axis->min().toMSecsSinceEpoch(), panned) << "new reads do not move the view";
}

INSTANTIATE_TEST_SUITE_P(Table, TrendDragPans, ::testing::ValuesIn(kPans),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrendOnTheLine, ShiftAndADragZoomsIntoTheSpan)
{
    StartTrend();
    trend->show(); // the rubber band works on a window that is shown
    QDateTimeAxis* axis = TwentySecondsOfReads();
    QChartView* view = InTrend<QChartView>("TrendChart");
    const qint64 min = axis->min().toMSecsSinceEpoch();
    const qint64 span = axis->max().toMSecsSinceEpoch() - min;
    const QRectF plot = view->chart()->plotArea();
    // plotArea() is in the chart's coordinates, while the mouse events need the view's. The start
    // matters here, unlike in a pan, where only the distance counts. The drag runs from a quarter
    // of the plot to three quarters.
    const QPointF from = view->mapFromScene(view->chart()->mapToScene(plot.left() + plot.width() / 4, plot.center().y()));

    Drag(view->viewport(), from, plot.width() / 2, Qt::ShiftModifier);
    // The middle half of the plot, to a pixel or two.
    const double pixelMs = static_cast<double>(span) / plot.width();
    EXPECT_NEAR(static_cast<double>(axis->min().toMSecsSinceEpoch()), static_cast<double>(min) + span / 4.0, 2 * pixelMs);
    EXPECT_NEAR(static_cast<double>(axis->max().toMSecsSinceEpoch()), static_cast<double>(min) + span * 3 / 4.0, 2 * pixelMs);
}

TEST_F(TrendOnTheLine, TheValueUnderTheCursor)
{
    StartTrend();
    StartReading(1);
    RunTrend(100);
    QChartView* view = InTrend<QChartView>("TrendChart");
    QChart* chart = view->chart();
    const std::int64_t read = trend->Series().TimeAt(0);
    // Where a channel's read is drawn, as the axes place it, a pixel to the
    // right: CH2's at 25.6 (CH1's 25.3 half a pixel below it), CH6's at 100.
    const auto at = [&](double value) {
        // The point goes through viewportTransform() and stays fractional. mapFromScene() would
        // round it to whole pixels, too coarse where CH1 and CH2 lie half a pixel apart.
        const QPointF point = chart->mapToPosition(QPointF(static_cast<double>(read), value), chart->series().front());
        return view->viewportTransform().map(chart->mapToScene(point)) + QPointF(1, 0);
    };
    // No button is held, so the move is a hover and neither pans nor zooms.
    const auto move = [&](QPointF to) {
        QMouseEvent event(QEvent::MouseMove, to, view->viewport()->mapToGlobal(to), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &event);
    };
    const QString time = QDateTime::fromMSecsSinceEpoch(read).toString(QStringLiteral("HH:mm:ss"));

    move(at(25.6));
    EXPECT_EQ(InTrend<QLabel>("TrendStatus")->text(), QStringLiteral("CH2  ") + time + QStringLiteral("  25.6 ℃"));
    move(at(100) + QPointF(0, -2));
    EXPECT_EQ(InTrend<QLabel>("TrendStatus")->text(), QStringLiteral("CH6  ") + time + QStringLiteral("  100.0 ℃"));
    // Halfway between 25.6 and 100 is 62.8 °C, where no channel has a value; the text of the last
    // hit must be cleared.
    move((at(100) + at(25.6)) / 2);
    EXPECT_EQ(InTrend<QLabel>("TrendStatus")->text(), QString()) << "no line there";
}

} // namespace
