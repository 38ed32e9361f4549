#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

// Where a command's results and errors go: lines for people, or one
// compact JSON object per line for scripts; errors as one line on stderr.
// Each line is flushed at once, so a pipe sees a result as it is found.
// Safe to share between threads (detection reports from several).
class Output {
public:
    Output(std::FILE* out, std::FILE* err, bool json);

    bool Json() const { return m_json; }
    void Line(const QString& text);
    void Object(const QJsonObject& object);
    // "tk47m: " and the message, on one line.
    void Error(const QString& message);
    // A line, or a compact JSON object, on stderr as it is: what a command
    // tells besides its results (tk47m --stats).
    void Note(const QString& text);
    void NoteObject(const QJsonObject& object);

private:
    void Put(std::FILE* stream, const QByteArray& line);

    std::FILE* m_out;
    std::FILE* m_err;
    bool m_json;
    std::mutex m_mutex;
};

// Rows of cells laid out in columns, two blanks apart: the first column
// left-aligned, the others right-aligned for numbers or left-aligned for
// text.
class Table {
public:
    enum class Columns : std::uint8_t { Numbers, Text };
    explicit Table(Columns columns = Columns::Numbers)
        : m_columns(columns)
    {
    }

    void Add(QStringList row) { m_rows.push_back(std::move(row)); }
    bool Empty() const { return m_rows.empty(); }
    QStringList Lines() const;

private:
    Columns m_columns;
    std::vector<QStringList> m_rows;
};
