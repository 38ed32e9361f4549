/*
 * Reads the temperature block at a fixed cadence and sends each reading to the screen, a CSV log
 * or both. RunWatch makes one Row per turn, and a failed reading still yields a row, without words
 * but with its error. The log must be opened before the first row and finished after the last. A
 * port failure is carried to the next turn, which reopens the session before it reads.
 */
#include "cli/WatchCommand.h"

#include "cli/FiguresOutput.h"
#include "device/ValueFormat.h"
#include "files/ReadingsLog.h"

#include <QDateTime>
#include <QJsonArray>

#include <span>

namespace {

constexpr int kTimeWidth = 23;  // "2024-05-01 12:00:00.000"
constexpr int kValueWidth = 7; // "-204.8" and a blank

struct Row {
    QDateTime time;
    std::optional<std::vector<std::uint16_t>> words; // nullopt: missed
    QString error;
};

// A missed row stays visible: JSON has null and the error text, while the plain row has the time
// alone.
void ShowRow(Output& output, const Row& row)
{
    const RegisterBlock& info = BlockInfo(Block::Temperatures);
    if (output.Json()) {
        QJsonObject object;
        object.insert(QStringLiteral("time"), ReadingTime(row.time));
        object.insert(QString::fromLatin1(info.key), row.words ? JsonValue(info, *row.words) : QJsonValue::Null);
        if (!row.words)
            object.insert(QStringLiteral("error"), row.error);
        output.Object(object);
        return;
    }
    QString line = row.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).leftJustified(kTimeWidth);
    if (row.words) {
        // One column wider than kValueWidth, 8 in all, as in Header; the two must change together
        // or the columns drift apart.
        for (const QString& text : ValueTexts(info, *row.words))
            line += text.rightJustified(kValueWidth + 1);
    }
    output.Line(line);
}

QString Header(int firstWidth, int valueWidth, const QString& first)
{
    QString line = first.leftJustified(firstWidth);
    for (int ch = 1; ch <= kChannelCount; ++ch)
        line += QStringLiteral("CH%1").arg(ch).rightJustified(valueWidth + 1);
    return line + QStringLiteral("  °C");
}

} // namespace

ExitCode RunWatch(Session& session, Output& output, const WatchOptions& options, const Interrupt& interrupt)
{
    const RegisterBlock& info = BlockInfo(Block::Temperatures);
    std::optional<ReadingsLog> csv;
    if (!options.csvFile.isEmpty()) {
        csv.emplace(options.csvFile, info.divisor);
        // Opened before anything is read, so an unusable file ends the command before the first
        // reading.
        if (const auto failure = csv->Open()) {
            output.Error(QStringLiteral("watch --csv ") + *failure);
            return ExitCode::OutputFailed;
        }
    }
    // With the CSV on the standard output, it is the only thing there.
    const bool rowsShown = options.csvFile != QLatin1String("-");
    if (rowsShown && !output.Json())
        output.Line(Header(kTimeWidth, kValueWidth, QStringLiteral("time")));

    // The steady clock keeps the cadence even when the wall clock is set; the times shown in the
    // rows come from the wall clock.
    const TimePoint start = std::chrono::steady_clock::now();
    bool anyMissed = false;
    bool reopen = false;
    for (int taken = 0; options.count == 0 || taken < options.count; ++taken) {
        // The first row is taken at once. Each due time is counted from the start, so at 1000 ms
        // row index 3 is due at 3000 ms however long the earlier reads took.
        if (taken > 0 && !interrupt.WaitUntil(start + taken * options.interval))
            break;
        Row row {QDateTime::currentDateTime(), std::nullopt, {}};
        std::optional<Failure> failure;
        // If reopening fails, the read is skipped and that failure becomes the row's error.
        if (reopen)
            failure = session.Reopen();
        if (!failure) {
            const auto words = session.Unit().Read(info.address, info.RegisterCount(), QStringLiteral("read temperatures"));
            if (words)
                row.words = *words;
            else
                failure = words.Error();
        }
        // Set afresh each turn, so a good reading clears it. Failures other than PortFailed leave
        // the session open and the next turn simply reads again.
        reopen = failure && failure->code == ExitCode::PortFailed;
        if (failure) {
            output.Error(failure->message);
            row.error = failure->message;
            anyMissed = true;
        }
        if (rowsShown)
            ShowRow(output, row);
        if (csv) {
            const auto words = row.words ? std::optional<std::span<const std::uint16_t>>(*row.words) : std::nullopt;
            // A missed reading is passed on without words, so the log has an entry for that time
            // too.
            if (const auto written = csv->Add(row.time, words)) {
                output.Error(QStringLiteral("watch --csv ") + *written);
                return ExitCode::OutputFailed;
            }
        }
        // Tested after the row is written, so an interrupt during a reading does not lose that
        // row.
        if (interrupt.Requested())
            break;
    }
    if (csv) {
        if (const auto failure = csv->Finish()) {
            output.Error(QStringLiteral("watch --csv ") + *failure);
            return ExitCode::OutputFailed;
        }
    }
    // The figures follow the form of the rows. With the CSV on the standard output no rows are
    // shown, and ShowFigures takes over.
    if (options.stats && rowsShown && output.Json())
        output.Object(FiguresJson(session.Figures(), session.Port().Label()));
    else if (options.stats && rowsShown)
        output.Line(FiguresSummary(session.Figures()));
    else if (options.stats)
        ShowFigures(output, session.Figures(), session.Port().Label());
    return anyMissed ? ExitCode::NoReply : ExitCode::Done;
}
