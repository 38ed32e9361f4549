/*
 * Writes a command's lines and JSON objects to two streams and lays out text tables. The writing
 * methods all end in Put, which keeps lines from several threads whole.
 */
#include "cli/Output.h"

#include <QJsonDocument>

#include <algorithm>

Output::Output(std::FILE* out, std::FILE* err, bool json)
    : m_out(out)
    , m_err(err)
    , m_json(json)
{
}

void Output::Line(const QString& text)
{
    Put(m_out, text.toUtf8());
}

void Output::Object(const QJsonObject& object)
{
    Put(m_out, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void Output::Error(const QString& message)
{
    QString line = message;
    // A message of several lines would break the rule of one error per line.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    Put(m_err, QByteArrayLiteral("tk47m: ") + line.toUtf8());
}

void Output::Note(const QString& text)
{
    Put(m_err, text.toUtf8());
}

void Output::NoteObject(const QJsonObject& object)
{
    Put(m_err, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void Output::Put(std::FILE* stream, const QByteArray& line)
{
    // One lock covers text, newline and flush on both streams, so no other thread's line lands in
    // between.
    const std::lock_guard lock(m_mutex);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// The first pass finds each column's widest cell, the second pads to it. Numbers rows {"a", "5"}
// and {"line", "12"} give widths 4 and 2. Rows may differ in length.
QStringList Table::Lines() const
{
    std::vector<qsizetype> widths;
    for (const QStringList& row : m_rows) {
        widths.resize(std::max<std::size_t>(widths.size(), static_cast<std::size_t>(row.size())), 0);
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[static_cast<std::size_t>(i)] = std::max(widths[static_cast<std::size_t>(i)], row[i].size());
    }
    QStringList lines;
    for (const QStringList& row : m_rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            const auto width = widths[static_cast<std::size_t>(i)];
            if (i == 0)
                line += row[i].leftJustified(width);
            else if (m_columns == Columns::Text)
                line += QStringLiteral("  ") + row[i].leftJustified(width);
            else
                line += QStringLiteral("  ") + row[i].rightJustified(width);
        }
        // Padding of a last text cell, or empty cells, would leave blanks at the end.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        lines << line;
    }
    return lines;
}
