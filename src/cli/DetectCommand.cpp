/*
 * Probes the given ports in parallel, one thread to a port, and prints each unit as soon as it is
 * found, so units of different ports can come in any order. The threads share the output and two
 * atomic counters, one for units found and one for ports opened. RunDetect waits for all threads,
 * shows the figures in port order if asked to, and picks the exit code from the counters.
 */
#include "cli/DetectCommand.h"

#include "cli/FiguresOutput.h"
#include "line/BlockingLine.h"
#include "line/SerialTransport.h"
#include "unit/Detection.h"

#include <QThread>

#include <atomic>
#include <memory>

void ShowFound(Output& output, const FoundUnit& unit)
{
    if (output.Json()) {
        QJsonObject object {
            {QStringLiteral("port"), unit.port.given},
            {QStringLiteral("path"), unit.port.devicePath},
            {QStringLiteral("baud"), unit.line.baud},
            {QStringLiteral("parity"), QString::fromLatin1(ParityName(unit.line.parity))},
            {QStringLiteral("stopbits"), StopBitsCount(unit.line.stopBits)},
            {QStringLiteral("station"), unit.station},
            {QStringLiteral("hardware_id"), unit.hardwareId ? QJsonValue(*unit.hardwareId) : QJsonValue(QJsonValue::Null)},
        };
        // Without a turnaround both keys are absent, whereas hardware_id is always there and is
        // null when unknown.
        if (unit.turnaround) {
            object.insert(QStringLiteral("turnaround_ms"), Milliseconds(unit.turnaround->wait));
            object.insert(QStringLiteral("p99_ms"), Milliseconds(unit.turnaround->p99));
        }
        output.Object(object);
        return;
    }
    const QString id = unit.hardwareId ? QString::number(*unit.hardwareId) : QStringLiteral("unknown");
    QString line = QStringLiteral("%1: %2, station %3, hardware ID %4").arg(unit.port.Label(), unit.line.Text()).arg(unit.station).arg(id);
    if (unit.turnaround) {
        line += QStringLiteral(", turnaround auto %1 ms (99th percentile %2 ms)")
                    .arg(Milliseconds(unit.turnaround->wait), 0, 'f', 3)
                    .arg(Milliseconds(unit.turnaround->p99), 0, 'f', 3);
    }
    output.Line(line);
}

ExitCode RunDetect(Output& output, const DetectOptions& options)
{
    const std::vector<LineSettings> modes = ProbeSettings(options.allModes);
    std::atomic<int> found {0};
    std::atomic<int> opened {0};
    std::vector<std::unique_ptr<QThread>> threads;
    // Each port's figures, filled by its own thread, shown once all are done.
    std::vector<std::optional<LineFigures>> figures(options.ports.size());
    // figures has its full size before the first thread starts and is not resized after, so each
    // thread can write to its own slot through a reference without a lock.
    for (std::size_t i = 0; i < options.ports.size(); ++i) {
        const PortName& port = options.ports[i];
        // Each thread owns its line: a serial port lives in the thread that made it.
        threads.emplace_back(QThread::create([&output, &options, &modes, &found, &opened, port, &kept = figures[i]] {
            BlockingLine line(std::make_unique<SerialTransport>());
            const SteadyClock clock;
            PortProbe probe(line, clock, port, options.master);
            probe.FitTurnaround(options.fitted);
            const bool ran = probe.Run(modes, options.turnaround, [&output, &found](const FoundUnit& unit) {
                ++found;
                ShowFound(output, unit);
            });
            if (ran) {
                ++opened;
                kept = probe.Figures();
            }
            else if (port.given == port.devicePath) // asked for by path: say why it was left out
                output.Error(QStringLiteral("%1: cannot open: %2").arg(port.Label(), line.ErrorText()));
        }));
        threads.back()->start();
    }
    // Must finish before the figures are read and the counters decide the result, and before the
    // locals that the threads hold by reference go away.
    for (const auto& thread : threads)
        thread->wait();
    for (std::size_t i = 0; options.stats && i < figures.size(); ++i) {
        if (figures[i])
            ShowFigures(output, *figures[i], options.ports[i].Label());
    }

    // One unit on any port is enough, even if other ports failed to open.
    if (found > 0)
        return ExitCode::Done;
    // An empty port list ends here too.
    if (opened == 0) {
        output.Error(QStringLiteral("detect: none of the ports could be opened"));
        return ExitCode::PortFailed;
    }
    // Counts the opened ports alone: with three given and one that failed to open, it says 2.
    output.Error(QStringLiteral("detect: no transmitter answered on %1 port(s)").arg(opened.load()));
    return ExitCode::NoReply;
}
