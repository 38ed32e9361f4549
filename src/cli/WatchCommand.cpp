#include "cli/WatchCommand.h"

#include "cli/ValueFormat.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>

namespace {

constexpr int kTimeWidth = 23;  // "2024-05-01 12:00:00.000"
constexpr int kValueWidth = 7; // "-204.8" and a blank

struct Row {
    QDateTime time;
    std::optional<std::vector<std::uint16_t>> words; // nullopt: missed
    QString error;
};

QString IsoTime(const QDateTime& time)
{
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

void ShowRow(Output& output, const Row& row)
{
    const RegisterBlock& info = BlockInfo(Block::Temperatures);
    if (output.Json()) {
        QJsonObject object;
        object.insert(QStringLiteral("time"), IsoTime(row.time));
        object.insert(QString::fromLatin1(info.key), row.words ? JsonValue(info, *row.words) : QJsonValue::Null);
        if (!row.words)
            object.insert(QStringLiteral("error"), row.error);
        output.Object(object);
        return;
    }
    QString line = row.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).leftJustified(kTimeWidth);
    if (row.words) {
        for (const QString& text : ValueTexts(info, *row.words))
            line += text.rightJustified(kValueWidth + 1);
    }
    output.Line(line);
}

QByteArray CsvLine(const Row& row)
{
    QStringList fields {IsoTime(row.time)};
    const QStringList texts = row.words ? ValueTexts(BlockInfo(Block::Temperatures), *row.words)
                                        : QStringList(kChannelCount, QString());
    fields += texts;
    return (fields.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8();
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
    QFile csv(options.csvFile);
    if (!options.csvFile.isEmpty()) {
        if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            output.Error(QStringLiteral("watch: cannot write %1: %2").arg(options.csvFile, csv.errorString()));
            return ExitCode::Usage;
        }
        csv.write("time,CH1,CH2,CH3,CH4,CH5,CH6,CH7,CH8\n");
        csv.flush();
    }
    if (!output.Json())
        output.Line(Header(kTimeWidth, kValueWidth, QStringLiteral("time")));

    const RegisterBlock& info = BlockInfo(Block::Temperatures);
    const TimePoint start = std::chrono::steady_clock::now();
    std::optional<Failure> lastFailure;
    bool anyReading = false;
    bool reopen = false;
    for (int taken = 0; options.count == 0 || taken < options.count; ++taken) {
        if (taken > 0 && !interrupt.WaitUntil(start + taken * options.interval))
            break;
        Row row {QDateTime::currentDateTime(), std::nullopt, {}};
        std::optional<Failure> failure;
        if (reopen)
            failure = session.Reopen();
        if (!failure) {
            const auto words = session.Unit().Read(info.address, info.RegisterCount(), QStringLiteral("read temperatures"));
            if (words)
                row.words = *words;
            else
                failure = words.Error();
        }
        reopen = failure && failure->code == ExitCode::PortFailed;
        if (failure) {
            output.Error(failure->message);
            row.error = failure->message;
            lastFailure = failure;
        }
        anyReading = anyReading || row.words.has_value();
        ShowRow(output, row);
        if (csv.isOpen()) {
            csv.write(CsvLine(row));
            csv.flush();
        }
        if (interrupt.Requested())
            break;
    }
    return anyReading || !lastFailure ? ExitCode::Done : lastFailure->code;
}
