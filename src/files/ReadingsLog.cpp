/*
 * Builds CSV lines and hands them to a GrowingFile: Open writes the header, Add one row per
 * reading, Finish closes it. Header and rows both run over kChannelCount, which keeps their
 * columns matched.
 */
#include "files/ReadingsLog.h"

#include "device/Registers.h"
#include "device/ValueEncoding.h"

#include <QStringList>

QString ReadingTime(const QDateTime& time)
{
    // A local time would print without its offset; one with a fixed offset prints it, such as
    // +02:00.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QByteArray ReadingsCsvHeader()
{
    QStringList fields {QStringLiteral("time"), QStringLiteral("status")};
    for (int ch = 1; ch <= kChannelCount; ++ch)
        fields << QStringLiteral("CH%1").arg(ch);
    return (fields.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8();
}

QByteArray ReadingsCsvRow(const QDateTime& time, std::optional<std::span<const std::uint16_t>> words,
                          double unitsPerDegree)
{
    QStringList fields {ReadingTime(time), words ? QStringLiteral("read") : QStringLiteral("missed")};
    for (std::size_t i = 0; i < static_cast<std::size_t>(kChannelCount); ++i) {
        // A span shorter than the channel count leaves the remaining cells empty, so the row keeps
        // its number of commas.
        if (!words || i >= words->size() || !DecodeTemperature((*words)[i], unitsPerDegree)) {
            fields << QString();
            continue;
        }
        // The decode above only decides whether there is a number; the text comes from the
        // register itself.
        fields << ScaledText(SignedRegister((*words)[i]), static_cast<float>(unitsPerDegree));
    }
    return (fields.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8();
}

ReadingsLog::ReadingsLog(const QString& target, double unitsPerDegree, std::FILE* standardOutput)
    : m_file(target, standardOutput)
    , m_unitsPerDegree(unitsPerDegree)
{
}

std::optional<QString> ReadingsLog::Open()
{
    return m_file.Open(ReadingsCsvHeader());
}

std::optional<QString> ReadingsLog::Add(const QDateTime& time, std::optional<std::span<const std::uint16_t>> words)
{
    return m_file.Append(ReadingsCsvRow(time, words, m_unitsPerDegree));
}

std::optional<QString> ReadingsLog::Finish()
{
    return m_file.Close();
}
