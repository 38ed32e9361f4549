/*
 * Checks the options as typed, then runs commissioning and turns its events into output lines, log
 * rows and an exit code. PrepareCommission comes first and touches neither the session nor the
 * log. RunCommission tries the log, then hands control to Commission, which reports back through
 * CommandReport. The exit code comes from the summary that Commission returns; the report only
 * prints a failure.
 */
#include "cli/CommissionCommand.h"

#include "cli/CommissionLog.h"
#include "cli/WriteArguments.h"
#include "files/AppendedFile.h"
#include "files/ReadingsLog.h"
#include "line/NetAddress.h"

namespace {

// Keeps references to the output and the options, so both must outlive it; RunCommission holds
// them for the whole run.
class CommandReport final : public CommissionReport {
public:
    CommandReport(Output& output, const CommissionCommandOptions& options)
        : m_output(output)
        , m_options(options)
    {
    }

    void Waiting(std::uint8_t station, const LineSettings& line) override
    {
        m_output.Error(QStringLiteral("waiting for a unit at station %1, %2 (connect one; Ctrl+C ends)")
                           .arg(station)
                           .arg(line.Text()));
    }

    void Taken(std::uint8_t station, const QString& what) override
    {
        m_output.Error(QStringLiteral("station %1 is taken: %2 answers there; not written, trying the next").arg(station).arg(what));
    }

    std::optional<Failure> Done(const Commissioned& unit) override
    {
        // Shown before the log is tried, so a unit already addressed is on the output even when
        // its row fails.
        Show(unit);
        if (m_options.logFile.isEmpty())
            return std::nullopt;
        if (auto failure = AppendLines(m_options.logFile, CommissionLogHeader(), CommissionLogRow(unit))) {
            // The message carries the unit's number, ID and station, so the facts of a row that
            // was not written are not lost.
            return Failure {ExitCode::OutputFailed,
                            QStringLiteral("commission --log %1 (unit %2, ID %3, was addressed to station %4)")
                                .arg(*failure)
                                .arg(unit.unit)
                                .arg(unit.hardwareId)
                                .arg(unit.station)};
        }
        return std::nullopt;
    }

    void Failed(const Failure& failure) override { m_output.Error(failure.message); }

private:
    void Show(const Commissioned& unit)
    {
        if (m_output.Json()) {
            QJsonObject object {{QStringLiteral("unit"), unit.unit},
                                {QStringLiteral("hardware_id"), unit.hardwareId},
                                {QStringLiteral("station"), unit.station},
                                {QStringLiteral("time"), ReadingTime(unit.time)}};
            // The key is left out when no rate was set, while the log row keeps an empty field.
            if (unit.baud)
                object.insert(QStringLiteral("baud"), *unit.baud);
            m_output.Object(object);
            return;
        }
        const QString rate = unit.baud ? QStringLiteral(", %1 bit/s").arg(*unit.baud) : QString();
        // A count of 0 sets no end, so no unit is the last. With a count of 3, unit 2 asks for the
        // next one and unit 3 says done.
        const bool last = m_options.run.count > 0 && unit.unit >= m_options.run.count;
        const QString next = last ? QStringLiteral("done") : QStringLiteral("connect the next unit");
        m_output.Line(QStringLiteral("unit %1: ID %2 → station %3%4; %5")
                          .arg(unit.unit)
                          .arg(unit.hardwareId)
                          .arg(unit.station)
                          .arg(rate, next));
    }

    Output& m_output;
    const CommissionCommandOptions& m_options;
};

} // namespace

Result<CommissionCommandOptions> PrepareCommission(const CommissionArguments& typed, const QString& port)
{
    if (typed.first == typed.from) {
        return Failure {ExitCode::Usage,
                        QStringLiteral("commission: --first %1 is the factory station (--from), where every new unit comes")
                            .arg(typed.first)};
    }
    // An empty name is refused here because an empty logFile means no log: it would otherwise
    // switch logging off without a word.
    if (typed.log && (typed.log->isEmpty() || *typed.log == QLatin1String("-")))
        return Failure {ExitCode::Usage, QStringLiteral("commission --log: give a file name")};
    CommissionCommandOptions options;
    options.run.from = static_cast<std::uint8_t>(typed.from);
    options.run.first = static_cast<std::uint8_t>(typed.first);
    options.run.count = typed.count;
    options.logFile = typed.log.value_or(QString());
    if (typed.baud) {
        // A gateway's serial side keeps its own rate: a unit moved off it is out of reach.
        if (IsNetworkPort(port)) {
            return Failure {ExitCode::Usage,
                            QStringLiteral("commission --baud: through a gateway the bus's rate is the gateway's")};
        }
        const auto code = ParseBaudCode(QString::number(*typed.baud));
        if (!code)
            return code.Error();
        options.run.baudCode = *code;
    }
    return options;
}

ExitCode RunCommission(Session& session, Output& output, const CommissionCommandOptions& options, StopWait& wait)
{
    // A log that cannot be kept, or has no room for a row now, stops the run
    // before any unit is touched; the row tried is as long as a unit's can be.
    if (!options.logFile.isEmpty()) {
        const std::optional<std::int32_t> baud = options.run.baudCode ? BaudOfCode(*options.run.baudCode) : std::nullopt;
        // 65535 and 247 fill five and three digits, and the rate is the one asked for, turned back
        // from its code. The unit number can be 0 because the row has no column for it.
        const Commissioned longest {0, 0xFFFF, 247, baud, QDateTime::currentDateTime()};
        if (const auto failure = CheckAppendable(options.logFile, CommissionLogHeader(), CommissionLogRow(longest))) {
            output.Error(QStringLiteral("commission --log ") + *failure);
            return ExitCode::OutputFailed;
        }
    }
    const SteadyClock clock;
    CommandReport report(output, options);
    const CommissionSummary summary = Commission(session, clock, wait, report, options.run);
    // Left out in JSON mode, so that the output there holds objects alone.
    if (!output.Json())
        output.Line(QStringLiteral("%1 addressed").arg(summary.addressed == 1 ? QStringLiteral("1 unit")
                                                                            : QStringLiteral("%1 units").arg(summary.addressed)));
    // A run that ends without a failure is Done, even with no unit addressed.
    return summary.failure ? summary.failure->code : ExitCode::Done;
}
