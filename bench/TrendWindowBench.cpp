// The whole trend window through a day at one read a second: 86,400 reads
// of the eight channels come over the fake line in driven time (the line's
// clock and the window's timers move only when this program says), each
// going the product's way (the trend's timer, the main window's line, the
// answer, the plot, the statistics). With the day in view, the last reads
// are timed from the answer's arrival to the window painted, and the
// resident memory is taken before the first read and after the last.
// Figures only, as key=value lines for scripts/bench.sh; nothing here
// decides a pass or a fail.
//
//   tk47-bench-trendwindow [--hours H] [--timed N] [--log FILE]
//
// --hours: the reads' span (24); --timed: reads timed at the end (200);
// --log: the readings logged to FILE as well, as "记录到文件" does.
#include "console/TrendWindow.h"
#include "console/frmMain.h"
#include "protocol/FrameCodec.h"
#include "serial/TickSource.h"
#include "serial/cComm.h"
#include "support/FakeSerialLibrary.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const char* why)
{
    std::fprintf(stderr, "tk47-bench-trendwindow: %s\n", why);
    std::exit(1);
}

template <typename T>
T* Require(QObject* root, const char* name)
{
    auto* found = root->findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr)
        Fail(name);
    return found;
}

long ResidentKb()
{
    // A /proc file reports a size of 0, so read it whole rather than by atEnd.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The unit's eight registers at read n (0.1 °C): a slow drift a channel,
// every 1000th read all channels in error (a gap in every line) and CH8 in
// error for the second hour, as a sensor pulled and put back.
std::array<std::uint16_t, 8> WordsAt(long n)
{
    std::array<std::uint16_t, 8> words{};
    for (std::size_t ch = 0; ch < words.size(); ++ch)
        words[ch] = static_cast<std::uint16_t>(200 + 10 * static_cast<long>(ch) + (n / 60 + static_cast<long>(ch) * 7) % 50);
    if (n % 1000 == 999)
        words.fill(0xF800);
    if (n >= 3600 && n < 7200)
        words[7] = 0xF800;
    return words;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// The main window over the fake line with COM1 open at 9600, the trend
// window of station 1 shown at its size, and the timers run by hand as
// their intervals pass on the driven clock.
class Rig {
public:
    Rig()
    {
        m_fake.SetOpenablePorts({1});
        m_fake.SetWriteHook([this](std::int32_t, const ByteFrame& request) {
            if (request.size() != 8 || request[1] != 0x03)
                return;
            ByteFrame answer{request[0], 0x03, static_cast<std::uint8_t>(2 * request[5])};
            for (std::uint16_t word : WordsAt(m_reads)) {
                answer.push_back(static_cast<std::uint8_t>(word >> 8));
                answer.push_back(static_cast<std::uint8_t>(word));
            }
            m_answer = WithCrc16(answer);
            m_answerDue = m_ticks.GetTickCount() + 20;
        });
        m_main.SetMessageSink([](const QString& text, const QString&, MessageIcon) {
            std::fprintf(stderr, "tk47-bench-trendwindow: message: %s\n", qPrintable(text));
        });
        m_main.Load();
        Require<QComboBox>(&m_main, "ComboPort")->setCurrentIndex(0);
        Require<QComboBox>(&m_main, "Combt")->setCurrentText(QStringLiteral("9600"));
        Require<QAbstractButton>(&m_main, "cmdOpenPort")->click();
        if (!m_main.Comm().PortOpen())
            Fail("COM1 did not open on the fake line");
        Require<QLineEdit>(&m_main, "Slaveaddr")->setText(QStringLiteral("1"));
        m_poll = Require<QTimer>(&m_main, "timerPCComm");
        m_answerPoll = Require<QTimer>(&m_main, "AnswerPoll");
        m_timer1 = Require<QTimer>(&m_main, "Timer1");
        m_trendTimer = Require<QTimer>(&m_trend, "TrendTimer");
        m_trend.show();
        QCoreApplication::processEvents();
    }

    TrendWindow& Trend() { return m_trend; }

    // One read: the trend's tick, the exchange on the line, the answer
    // taken; the clock then moves on to the next tick. The answer's arrival
    // to the read in the plot and its statistics is timed.
    double ReadOnce()
    {
        const std::size_t before = m_trend.Series().Size();
        Fire(m_trendTimer);
        double handledMs = 0;
        for (int ms = 0; ms < 200 && m_trend.Series().Size() == before; ++ms) {
            m_ticks.Advance(1);
            const std::uint32_t now = m_ticks.GetTickCount();
            if (!m_answer.empty() && now >= m_answerDue) {
                m_fake.Feed(m_answer);
                m_answer.clear();
            }
            if (now % 50 == 0)
                Fire(m_poll);
            if (m_answerPoll->isActive() && now % 2 == 0) {
                const Clock::time_point from = Clock::now();
                Fire(m_answerPoll);
                handledMs = std::chrono::duration<double, std::milli>(Clock::now() - from).count();
            }
        }
        if (m_trend.Series().Size() == before)
            Fail("a read did not reach the plot");
        if (m_timer1->isActive())
            Fire(m_timer1);
        ++m_reads;
        m_ticks.Advance(1000 - m_ticks.GetTickCount() % 1000);
        // The fake line records every call and frame for tests to look at:
        // that is the fake's memory, not the window's.
        m_fake.ClearCalls();
        m_fake.ClearWritten();
        return handledMs;
    }

    frmMain& Main() { return m_main; }

private:
    static void Fire(QTimer* timer) { QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection); }

    FakeSerialLibrary m_fake;
    ManualTicks m_ticks{1000};
    frmMain m_main{m_fake, m_ticks};
    TrendWindow m_trend{m_main, m_ticks};
    QTimer* m_poll = nullptr;
    QTimer* m_answerPoll = nullptr;
    QTimer* m_timer1 = nullptr;
    QTimer* m_trendTimer = nullptr;
    long m_reads = 0;
    ByteFrame m_answer;
    std::uint32_t m_answerDue = 0;
};

double MsSince(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    double hours = 24;
    long timed = 200;
    QString logFile;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--hours")
            hours = std::atof(argv[i + 1]);
        else if (name == "--timed")
            timed = std::atol(argv[i + 1]);
        else if (name == "--log")
            logFile = QString::fromLocal8Bit(argv[i + 1]);
        else
            Fail("usage: tk47-bench-trendwindow [--hours H] [--timed N] [--log FILE]");
    }
    const auto reads = static_cast<long>(hours * 3600);
    if (reads < timed || timed < 1)
        Fail("--hours must cover at least --timed reads");

    // The settings store of a folder of this run's own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());

    Rig rig;
    TrendWindow& trend = rig.Trend();
    if (!logFile.isEmpty()) {
        trend.SetFileChooser([&logFile](const QString&, const QString&) { return logFile; });
        Require<QCheckBox>(&trend, "TrendLog")->setChecked(true);
    }
    Require<QAbstractButton>(&trend, "TrendStart")->click();
    QCoreApplication::processEvents();
    const long rssBefore = ResidentKb();
    const Clock::time_point start = Clock::now();

    // The day but its last reads, painted once a minute of readings as the
    // event loop would between them (it paints no more often than asked).
    long read = 0;
    for (; read < reads - timed; ++read) {
        rig.ReadOnce();
        if (read % 60 == 0)
            QCoreApplication::processEvents();
    }
    const double fillSeconds = MsSince(start) / 1000;

    // With the day in view, each of the last reads to the window painted:
    // the answer taken (plot and statistics rebuilt), then the paint.
    std::vector<double> handled;
    std::vector<double> painted;
    std::vector<double> total;
    for (; read < reads; ++read) {
        const double handledMs = rig.ReadOnce();
        const Clock::time_point from = Clock::now();
        QCoreApplication::processEvents();
        trend.repaint();
        const double paintMs = MsSince(from);
        handled.push_back(handledMs);
        painted.push_back(paintMs);
        total.push_back(handledMs + paintMs);
    }
    const long rssAfter = ResidentKb();

    std::size_t stretches = 0;
    qsizetype points = 0;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        stretches += trend.Lines().Stretches(ch).size();
        for (const QPolygonF& stretch : trend.Lines().Stretches(ch))
            points += stretch.size();
    }
    std::printf("reads=%zu\n", trend.Series().Size());
    std::printf("fill_seconds=%.1f\n", fillSeconds);
    std::printf("redraw_median_ms=%.2f\n", Percentile(total, 0.5));
    std::printf("redraw_p95_ms=%.2f\n", Percentile(total, 0.95));
    std::printf("redraw_worst_ms=%.2f\n", Percentile(total, 1.0));
    std::printf("answer_median_ms=%.2f\n", Percentile(handled, 0.5));
    std::printf("paint_median_ms=%.2f\n", Percentile(painted, 0.5));
    std::printf("rss_before_kb=%ld\n", rssBefore);
    std::printf("rss_after_kb=%ld\n", rssAfter);
    std::printf("rss_growth_kb=%ld\n", rssAfter - rssBefore);
    std::printf("stretches=%zu\n", stretches);
    std::printf("points=%lld\n", static_cast<long long>(points));
    std::printf("plot_width=%d\n", Require<QChartView>(&trend, "TrendChart")->width());
    return 0;
}
