#include "cli/DetectCommand.h"

#include "cli/Detection.h"
#include "cli/QtLine.h"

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
        output.Object(object);
        return;
    }
    const QString id = unit.hardwareId ? QString::number(*unit.hardwareId) : QStringLiteral("unknown");
    output.Line(QStringLiteral("%1: %2, station %3, hardware ID %4").arg(unit.port.Label(), unit.line.Text()).arg(unit.station).arg(id));
}

ExitCode RunDetect(Output& output, const DetectOptions& options)
{
    const std::vector<LineSettings> modes = ProbeSettings(options.allModes);
    std::atomic<int> found {0};
    std::atomic<int> opened {0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (const PortName& port : options.ports) {
        // Each thread owns its line: a serial port lives in the thread that made it.
        threads.emplace_back(QThread::create([&output, &options, &modes, &found, &opened, port] {
            QtLine line;
            const SteadyClock clock;
            PortProbe probe(line, clock, port, options.master);
            const bool ran = probe.Run(modes, options.turnaround, [&output, &found](const FoundUnit& unit) {
                ++found;
                ShowFound(output, unit);
            });
            if (ran)
                ++opened;
            else if (port.given == port.devicePath) // asked for by path: say why it was left out
                output.Error(QStringLiteral("%1: cannot open: %2").arg(port.Label(), line.ErrorText()));
        }));
        threads.back()->start();
    }
    for (const auto& thread : threads)
        thread->wait();

    if (found > 0)
        return ExitCode::Done;
    if (opened == 0) {
        output.Error(QStringLiteral("detect: none of the ports could be opened"));
        return ExitCode::PortFailed;
    }
    output.Error(QStringLiteral("detect: no transmitter answered on %1 port(s)").arg(opened.load()));
    return ExitCode::NoReply;
}
