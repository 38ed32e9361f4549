/*
 * Turns the request counts and response times of a line and its stations into JSON, a table or one
 * sentence. The line's total and each station go through the same helpers, StationJson for JSON
 * and Row for the table, so both have the same shape. ShowFigures picks the form from the output's
 * mode and writes with Note and NoteObject, which keeps the figures on stderr, apart from a
 * command's results. Times without samples are not printed as zero: JSON leaves them out, the
 * table shows a dash and the summary drops that part.
 */
#include "cli/FiguresOutput.h"

#include <QJsonArray>

namespace {

// Makes a JSON key from the fault's display name by replacing blanks and lowering the case: a name
// "Some Fault" would become "some_fault". Renaming a fault therefore also renames its key for
// scripts.
QString FaultKey(ReplyFault fault)
{
    return QString::fromLatin1(ReplyFaultName(fault)).replace(QLatin1Char(' '), QLatin1Char('_')).toLower();
}

QJsonObject TimesJson(const ResponseTimes& times)
{
    // QJsonValue has no unsigned 64-bit form, hence the cast to qint64 here and for the counters
    // below.
    QJsonObject object {{QStringLiteral("samples"), static_cast<qint64>(times.samples)}};
    // With no samples the object holds "samples": 0 and nothing else, so a reader must check that
    // before asking for the median.
    if (times.samples == 0)
        return object;
    object.insert(QStringLiteral("median"), Milliseconds(times.median));
    object.insert(QStringLiteral("p95"), Milliseconds(times.p95));
    object.insert(QStringLiteral("p99"), Milliseconds(times.p99));
    object.insert(QStringLiteral("worst"), Milliseconds(times.worst));
    return object;
}

QJsonObject StationJson(const StationFigures& figures)
{
    const Counters& c = figures.counts;
    QJsonObject garbled;
    // Only faults that occurred get a key; the object is empty when nothing was garbled, while
    // "garbled" below still gives the total.
    for (const ReplyFault fault : kGarbleFaults) {
        if (const std::uint64_t n = c.Garbled(fault); n > 0)
            garbled.insert(FaultKey(fault), static_cast<qint64>(n));
    }
    return {
        {QStringLiteral("requests"), static_cast<qint64>(c.requests)},
        {QStringLiteral("answers"), static_cast<qint64>(c.answers)},
        {QStringLiteral("exceptions"), static_cast<qint64>(c.exceptions)},
        {QStringLiteral("no_answers"), static_cast<qint64>(c.noAnswers)},
        {QStringLiteral("garbled"), static_cast<qint64>(c.Garbled())},
        {QStringLiteral("garbled_by_fault"), garbled},
        {QStringLiteral("late"), static_cast<qint64>(c.late)},
        {QStringLiteral("echoes"), static_cast<qint64>(c.echoes)},
        {QStringLiteral("response_ms"),
         QJsonObject {{QStringLiteral("recent"), TimesJson(figures.times.Recent())},
                      {QStringLiteral("since_open"), TimesJson(figures.times.SinceReset())}}},
    };
}

// Takes the whole set as well as the one time, because a time of zero alone does not tell whether
// anything was measured. 3374 microseconds gives "3.374", no samples give "-".
QString TimeText(const ResponseTimes& times, std::chrono::microseconds time)
{
    return times.samples > 0 ? QString::number(Milliseconds(time), 'f', 3) : QStringLiteral("-");
}

// One table row: the name, the counts, then the times since the port opened. The cells must match
// the twelve headings in ShowFigures, so both Columns() have to keep that order: seven counts,
// then four times.
QStringList Row(const QString& name, const StationFigures& figures)
{
    QStringList row {name};
    for (const std::uint64_t count : figures.counts.Columns())
        row << QString::number(count);
    const ResponseTimes t = figures.times.SinceReset();
    for (const std::chrono::microseconds time : t.Columns())
        row << TimeText(t, time);
    return row;
}

// Lists the faults that occurred with their counts, joined by commas; empty when there were none,
// which is why ShowFigures asks for the total first.
QString GarbleCauses(const Counters& counts)
{
    QStringList causes;
    for (const ReplyFault fault : kGarbleFaults) {
        if (const std::uint64_t n = counts.Garbled(fault); n > 0)
            causes << QStringLiteral("%1 %2").arg(QString::fromLatin1(ReplyFaultName(fault))).arg(n);
    }
    return causes.join(QStringLiteral(", "));
}

} // namespace

double Milliseconds(std::chrono::microseconds time)
{
    return static_cast<double>(time.count()) / 1000.0;
}

QJsonObject FiguresJson(const LineFigures& figures, const QString& port)
{
    QJsonObject line = StationJson(figures.Line());
    // Added for the line alone: StationJson leaves this count out, so no station object carries
    // it.
    line.insert(QStringLiteral("unrequested"), static_cast<qint64>(figures.Line().counts.unrequested));
    QJsonArray stations;
    for (const auto& [station, one] : figures.Stations()) {
        QJsonObject object = StationJson(one);
        // The stations form an array, not an object keyed by number, so each entry has to name its
        // own station.
        object.insert(QStringLiteral("station"), station);
        stations.append(object);
    }
    return {{QStringLiteral("stats"),
             QJsonObject {{QStringLiteral("port"), port}, {QStringLiteral("line"), line}, {QStringLiteral("stations"), stations}}}};
}

void ShowFigures(Output& output, const LineFigures& figures, const QString& port)
{
    // In JSON mode a single object holds everything, so none of the text notes below may follow
    // it.
    if (output.Json()) {
        output.NoteObject(FiguresJson(figures, port));
        return;
    }
    Table table;
    table.Add({QStringLiteral("station"), QStringLiteral("requests"), QStringLiteral("answers"), QStringLiteral("exceptions"),
               QStringLiteral("no answer"), QStringLiteral("garbled"), QStringLiteral("late"), QStringLiteral("echoes"),
               QStringLiteral("median ms"), QStringLiteral("95th ms"), QStringLiteral("99th ms"), QStringLiteral("worst ms")});
    // The line's total comes first, then one row for each station in the order Stations() gives
    // them.
    table.Add(Row(QStringLiteral("line"), figures.Line()));
    for (const auto& [station, one] : figures.Stations())
        table.Add(Row(QString::number(station), one));
    output.Note(QStringLiteral("stats: %1, response times since the port opened").arg(port));
    for (const QString& line : table.Lines())
        output.Note(line);
    // The table has only the garbled total; the causes follow as separate notes, for affected
    // stations only.
    for (const auto& [station, one] : figures.Stations()) {
        if (one.counts.Garbled() > 0)
            output.Note(QStringLiteral("garbled at station %1: %2").arg(station).arg(GarbleCauses(one.counts)));
    }
    if (const std::uint64_t n = figures.Line().counts.unrequested; n > 0)
        output.Note(QStringLiteral("frames with nothing asked: %1").arg(n));
}

// Uses the line's totals alone, without stations. With no samples the text ends after the echoes.
QString FiguresSummary(const LineFigures& figures)
{
    const Counters& c = figures.Line().counts;
    const ResponseTimes t = figures.Line().times.SinceReset();
    QString text = QStringLiteral("stats: %1 requests, %2 answers, %3 exceptions, %4 no answer, %5 garbled, %6 late, %7 echoes")
                       .arg(c.requests)
                       .arg(c.answers)
                       .arg(c.exceptions)
                       .arg(c.noAnswers)
                       .arg(c.Garbled())
                       .arg(c.late)
                       .arg(c.echoes);
    if (t.samples > 0) {
        text += QStringLiteral("; response ms median %1, 95th %2, 99th %3, worst %4")
                    .arg(TimeText(t, t.median), TimeText(t, t.p95), TimeText(t, t.p99), TimeText(t, t.worst));
    }
    return text;
}
