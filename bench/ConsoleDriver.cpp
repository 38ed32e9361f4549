// Drives the whole console, window and real serial backend, for the timings
// that only a live window gives. One mode per run; each prints key=value
// lines on stdout that scripts/bench.sh gathers into its table. Figures only:
// nothing here decides a pass or a fail.
//
//   latency --button Command8|Command12 --baud RATE [--port N] [--samples N]
//   idle    --baud RATE [--port N] [--seconds S]
//   startup             construction + Load() on the real backend
//   rss                 resident memory with the window shown after load
//   monitor [--lines N] [--events-every N]
//                       AppendMonitor cost per line, first against last block
//   detect              the window's automatic detection ("自动查找"), click
//                       to the end of the run, and what it found
//
// The port map and the settings store are those of $XDG_CONFIG_HOME, which
// the script points at a folder of its own.
#include "console/ControlFactory.h"
#include "console/frmMain.h"
#include "detect/cAutoComm.h"
#include "serial/QtSerialLibrary.h"
#include "serial/cComm.h"
#include "support/FakeSerialLibrary.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QTextDocument>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// --name value pairs after the mode.
class Options {
public:
    Options(int argc, char** argv)
    {
        for (int i = 2; i + 1 < argc; i += 2)
            m_values[argv[i]] = argv[i + 1];
    }
    std::string Text(const std::string& name, const std::string& fallback) const
    {
        const auto it = m_values.find(name);
        return it == m_values.end() ? fallback : it->second;
    }
    int Number(const std::string& name, int fallback) const
    {
        const auto it = m_values.find(name);
        return it == m_values.end() ? fallback : std::atoi(it->second.c_str());
    }

private:
    std::map<std::string, std::string> m_values;
};

void Report(const char* key, double value)
{
    std::printf("%s=%.3f\n", key, value);
}

[[noreturn]] void Fail(const QString& why)
{
    std::fprintf(stderr, "tk47-bench-console: %s\n", qPrintable(why));
    std::exit(1);
}

// Runs the event loop for a while, as the console does between clicks. A
// precise timer: Qt's default lets a 10 s wait end half a second early.
void Spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

long ResidentKb(const char* field = "VmRSS:")
{
    // A /proc file reports a size of 0, so read it whole rather than by atEnd.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray name(field);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double CpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// What the console's main() does before the window exists: draw 宋体 with a
// Song face where the system has none, so the fonts loaded are the real ones.
void UseSongSubstitutes()
{
    if (!QFontDatabase::families().contains(QString::fromUtf8(kSongFace)))
        QFont::insertSubstitutions(QString::fromUtf8(kSongFace),
                                   {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif CJK"),
                                    QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Sans CJK SC")});
}

// A message box would block a run that nobody watches; any message is
// printed, and the caller decides whether it spoils the run.
void SilenceMessages(frmMain& window, int* count)
{
    window.SetMessageSink([count](const QString& text, const QString&, MessageIcon) {
        ++*count;
        std::fprintf(stderr, "tk47-bench-console: message: %s\n", qPrintable(text));
    });
}

// The window over a library of the given kind, its messages counted and
// printed rather than shown.
template <typename Library>
struct Console {
    Console() { SilenceMessages(window, &messages); }
    Library library;
    frmMain window{library};
    int messages = 0;
};

// Shows the window (which loads it), selects COM<port> at the rate and
// clicks "打开"; fails the run when the port does not open.
void OpenPort(frmMain& window, int port, int baud)
{
    window.show();
    auto* ports = Require<QComboBox>(&window, QStringLiteral("ComboPort"));
    auto* rates = Require<QComboBox>(&window, QStringLiteral("Combt"));
    const int portIndex = ports->findText(QStringLiteral("COM%1").arg(port));
    const int rateIndex = rates->findText(QString::number(baud));
    if (portIndex < 0 || rateIndex < 0)
        Fail(QStringLiteral("COM%1 at %2 is not offered").arg(port).arg(baud));
    ports->setCurrentIndex(portIndex);
    rates->setCurrentIndex(rateIndex);
    Require<QPushButton>(&window, QStringLiteral("cmdOpenPort"))->click();
    if (!window.Comm().PortOpen())
        Fail(QStringLiteral("COM%1 did not open").arg(port));
    Spin(200);
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double Worst(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Click to value shown, split where the cycle hands over: the read that first
// brings reply bytes, and the read that completes the answer and shows it.
int Latency(const Options& options)
{
    const QString button = QString::fromStdString(options.Text("--button", "Command8"));
    const int baud = options.Number("--baud", 9600);
    const int samples = options.Number("--samples", 30);
    // Command12 fills CH1 to CH8 in one step; CH8 is the last box it sets.
    const QString boxName = button == QLatin1String("Command12") ? QStringLiteral("CH8") : QStringLiteral("CH1");

    Console<QtSerialLibrary> console;
    frmMain& window = console.window;
    OpenPort(window, options.Number("--port", 1), baud);

    auto* click = Require<QPushButton>(&window, button);
    auto* box = Require<QLineEdit>(&window, boxName);
    std::optional<Clock::time_point> readAt;
    std::optional<Clock::time_point> shownAt;
    QEventLoop wait;
    QObject::connect(&window.Comm(), &cComm::OnReceived, &window, [&] {
        if (!readAt)
            readAt = Clock::now();
    });
    QObject::connect(box, &QLineEdit::textChanged, &window, [&](const QString& text) {
        if (!shownAt && !text.trimmed().isEmpty()) {
            shownAt = Clock::now();
            wait.quit();
        }
    });

    // Clicks land at random points of the poll period, as an operator's do;
    // a fixed seed keeps runs comparable.
    std::mt19937 random(47);
    std::uniform_int_distribution<int> pause(20, 80);
    std::vector<double> total, toRead, readToShown;
    int missed = 0;
    QString shownText;
    for (int i = 0; i < samples; ++i) {
        Spin(pause(random));
        readAt.reset();
        shownAt.reset();
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &wait, &QEventLoop::quit);
        const Clock::time_point clickedAt = Clock::now();
        click->click();
        bound.start(3000);
        if (!shownAt)
            wait.exec();
        if (!shownAt) {
            ++missed;
            continue;
        }
        shownText = box->text();
        total.push_back(MsBetween(clickedAt, *shownAt));
        if (readAt) {
            toRead.push_back(MsBetween(clickedAt, *readAt));
            // An answer in one read is shown inside it, before this handler
            // (connected after the window's) notes the read.
            readToShown.push_back(std::max(0.0, MsBetween(*readAt, *shownAt)));
        }
    }

    std::printf("shown_text=%s\n", qPrintable(shownText));
    Report("samples", static_cast<double>(total.size()));
    Report("missed", missed);
    Report("messages", console.messages);
    Report("median_ms", Median(total));
    Report("worst_ms", Worst(total));
    Report("best_ms", total.empty() ? 0 : *std::min_element(total.begin(), total.end()));
    Report("click_to_read_median_ms", Median(toRead));
    Report("click_to_read_worst_ms", Worst(toRead));
    Report("read_to_shown_median_ms", Median(readToShown));
    Report("read_to_shown_worst_ms", Worst(readToShown));
    return 0;
}

// CPU time of the whole process while the open port is only being polled.
int Idle(const Options& options)
{
    const int seconds = options.Number("--seconds", 10);
    Console<QtSerialLibrary> console;
    frmMain& window = console.window;
    OpenPort(window, options.Number("--port", 1), options.Number("--baud", 9600));

    auto* poll = window.findChild<QTimer*>(QStringLiteral("timerPCComm"));
    int ticks = 0;
    QObject::connect(poll, &QTimer::timeout, &window, [&ticks] { ++ticks; });

    const double cpuBefore = CpuMs();
    const Clock::time_point wallBefore = Clock::now();
    Spin(seconds * 1000);
    const double cpu = CpuMs() - cpuBefore;
    const double wall = MsBetween(wallBefore, Clock::now());

    Report("wall_ms", wall);
    Report("cpu_ms", cpu);
    Report("cpu_percent", 100.0 * cpu / wall);
    Report("poll_ticks", ticks);
    Report("messages", console.messages);
    return 0;
}

// Main-window construction and Load() with its 100 probes, the work done
// when the splash hands over. The library is the console's own over the
// user's map, with the system's list counted each time it is asked for.
int StartUp(const Options&)
{
    int listings = 0;
    const Clock::time_point before = Clock::now();
    QtSerialLibrary library(PortMap(PortMap::UserFolder(), [&listings] {
        ++listings;
        QStringList paths;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
            paths << info.systemLocation();
        return paths;
    }));
    frmMain window(library);
    const Clock::time_point built = Clock::now();
    int messages = 0;
    SilenceMessages(window, &messages);
    window.Load();
    const Clock::time_point loaded = Clock::now();
    const int loadListings = listings;
    window.show();
    QCoreApplication::processEvents();
    const Clock::time_point shown = Clock::now();

    // One system listing on its own, timed after the run so it warms
    // nothing for it.
    const Clock::time_point listBefore = Clock::now();
    const auto listed = QSerialPortInfo::availablePorts();
    const double listMs = MsBetween(listBefore, Clock::now());

    Report("construct_ms", MsBetween(before, built));
    Report("load_ms", MsBetween(built, loaded));
    Report("total_ms", MsBetween(before, loaded));
    Report("show_ms", MsBetween(loaded, shown));
    Report("ports_listed", Require<QComboBox>(&window, QStringLiteral("ComboPort"))->count());
    Report("system_listings", loadListings);
    Report("system_ports", static_cast<double>(listed.size()));
    Report("system_list_ms", listMs);
    Report("messages", messages);
    std::printf("qt_version=%s\n", qVersion());
    return 0;
}

int Resident(const Options&)
{
    const long atStart = ResidentKb();
    Console<QtSerialLibrary> console;
    console.window.show();
    Spin(1000);
    Report("rss_start_kb", static_cast<double>(atStart));
    Report("rss_kb", static_cast<double>(ResidentKb()));
    Report("hwm_kb", static_cast<double>(ResidentKb("VmHWM:")));
    Report("messages", console.messages);
    return 0;
}

// 100,000 AppendMonitor calls, each one frame line as the cycle logs it,
// with the event loop run after every batch of --events-every lines so the
// box lays out and paints as it goes. A block's figure is the median batch
// of the block, so a moment of other load on the machine does not pass for
// growth; the mean is printed beside it.
int Monitor(const Options& options)
{
    const int lines = options.Number("--lines", 100000);
    const int block = std::max(1, lines / 10);
    const int eventsEvery = std::clamp(options.Number("--events-every", 1), 1, block);
    Console<FakeSerialLibrary> console;
    frmMain& window = console.window;
    window.show();
    Spin(200);

    const QString line = QStringLiteral("接收: \r\n01 03 10 00 FA 00 FA 00 FA 00 FA 00 FA 00 FA 00 FA 00 FA 44 5C");
    const long rssBefore = ResidentKb();
    std::vector<std::vector<double>> batchUs(1);  // per block, µs per line of each batch
    std::vector<double> blockMs(1, 0.0);
    Clock::time_point batchStart = Clock::now();
    for (int i = 0; i < lines; ++i) {
        window.AppendMonitor(line);
        const bool batchEnds = (i + 1) % eventsEvery == 0 || (i + 1) % block == 0;
        if (!batchEnds)
            continue;
        QCoreApplication::processEvents();
        const Clock::time_point now = Clock::now();
        const int inBatch = (i % eventsEvery) + 1;
        const double ms = MsBetween(batchStart, now);
        batchUs.back().push_back(ms * 1000.0 / inBatch);
        blockMs.back() += ms;
        batchStart = now;
        if ((i + 1) % block == 0 && i + 1 < lines) {
            batchUs.emplace_back();
            blockMs.push_back(0.0);
        }
    }
    const long rssAfter = ResidentKb();

    for (std::size_t i = 0; i < batchUs.size(); ++i) {
        std::printf("block%zu_median_us_per_line=%.3f\n", i + 1, Median(batchUs[i]));
        std::printf("block%zu_mean_us_per_line=%.3f\n", i + 1, blockMs[i] / block * 1000.0);
    }
    const double first = Median(batchUs.front());
    const double last = Median(batchUs.back());
    Report("lines", lines);
    Report("first_us_per_line", first);
    Report("last_us_per_line", last);
    Report("last_over_first", last / first);
    Report("first_mean_us_per_line", blockMs.front() / block * 1000.0);
    Report("last_mean_us_per_line", blockMs.back() / block * 1000.0);
    Report("paragraphs", window.findChild<QPlainTextEdit*>(QStringLiteral("txtMonitor"))->document()->blockCount());
    Report("rss_delta_kb", static_cast<double>(rssAfter - rssBefore));
    Report("bytes_per_line", static_cast<double>(rssAfter - rssBefore) * 1024.0 / lines);
    return 0;
}

// The window's own detection run, as "自动查找" starts it: ports COM1 to
// COM16 at once, rate by rate, until the first answer. The button is hidden
// in the window, but click() still runs its handler.
int Detect(const Options& options)
{
    const int bound = options.Number("--bound-ms", 180000);
    Console<QtSerialLibrary> console;
    frmMain& window = console.window;
    window.show();
    Spin(200);
    auto* button = Require<QPushButton>(&window, QStringLiteral("Command1"));

    QEventLoop wait;
    int steps = 0;
    int foundPort = 0;
    int foundBaud = 0;
    std::optional<Clock::time_point> foundAt;
    std::optional<Clock::time_point> endAt;
    const Clock::time_point clickedAt = Clock::now();
    button->click();
    cAutoComm* detection = window.AutoComm();
    if (!detection)
        Fail(QStringLiteral("the click started no detection"));
    // Tied to the loop, not the window: the window cuts all of the run's ties
    // to itself when the run ends.
    QObject::connect(detection, &cAutoComm::StartDetect, &wait, [&steps](int, int) { ++steps; });
    QObject::connect(detection, &cAutoComm::EndDetect, &wait, [&](int port, int rate, bool ok) {
        std::fprintf(stderr, "tk47-bench-console: COM%d at %d: %s after %.0f ms\n", port, rate,
                     ok ? "answer" : "no answer", MsBetween(clickedAt, Clock::now()));
        if (ok && !foundAt) {
            foundAt = Clock::now();
            foundPort = port;
            foundBaud = rate;
        }
    });
    QObject::connect(detection, &cAutoComm::AllOK, &wait, [&] {
        endAt = Clock::now();
        wait.quit();
    });
    QTimer::singleShot(bound, &wait, &QEventLoop::quit);
    wait.exec();
    if (!endAt)
        Fail(QStringLiteral("detection did not end within %1 ms").arg(bound));

    Report("total_ms", MsBetween(clickedAt, *endAt));
    Report("found_ms", foundAt ? MsBetween(clickedAt, *foundAt) : 0.0);
    Report("found_port", foundPort);
    Report("found_baud", foundBaud);
    Report("steps", steps);
    Report("messages", console.messages);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s latency|idle|startup|rss|monitor|detect [--name value ...]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    UseSongSubstitutes();
    const Options options(argc, argv);
    const std::string mode = argv[1];
    if (mode == "latency")
        return Latency(options);
    if (mode == "idle")
        return Idle(options);
    if (mode == "startup")
        return StartUp(options);
    if (mode == "rss")
        return Resident(options);
    if (mode == "monitor")
        return Monitor(options);
    if (mode == "detect")
        return Detect(options);
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
