/*
 * Hands out rising numbers per unit from blocks of kBlock, writing the file only when a block runs
 * out; Open has to come before the first Next, or the block ends kept from earlier runs are
 * missed.
 */
#include "service/SequenceBook.h"

#include "files/BoundedInput.h"
#include "files/WholeFile.h"

#include <QFileInfo>

#include <utility>

namespace {
constexpr qint64 kLongestBook = qint64 {4} * 1024 * 1024;
}

SequenceBook::SequenceBook(QString path)
    : m_path(std::move(path))
{
}

std::optional<QString> SequenceBook::Open()
{
    if (!QFileInfo::exists(m_path))
        return std::nullopt;
    const BoundedInput input = ReadBoundedInput(m_path, kLongestBook);
    if (!input.bytes)
        return input.error;
    for (const QByteArray& row : input.bytes->split('\n')) {
        const QList<QByteArray> fields = row.trimmed().split(' ');
        if (fields.size() != 2)
            continue;
        bool ok = false;
        const std::uint64_t reserved = fields[1].toULongLong(&ok);
        // Both start at the kept end, so the first Next of a run finds its block used up and
        // reserves another.
        if (ok)
            m_next[QString::fromUtf8(fields[0])] = m_reserved[QString::fromUtf8(fields[0])] = reserved;
    }
    return std::nullopt;
}

std::uint64_t SequenceBook::Next(const QString& unit, std::optional<QString>& failure)
{
    auto [next, added] = m_next.try_emplace(unit, 1);
    const std::uint64_t number = next->second++;
    std::uint64_t& reserved = m_reserved[unit];
    // A new unit begins at 1 against a reserved 0, so the end becomes 1001; 2 to 1000 need no
    // writing, and 1001 moves the end to 2001.
    if (number >= reserved) {
        reserved = number + kBlock;
        failure = Save();
    }
    return number;
}

std::optional<QString> SequenceBook::Save() const
{
    QByteArray text;
    for (const auto& [unit, reserved] : m_reserved)
        text += unit.toUtf8() + ' ' + QByteArray::number(reserved) + '\n';
    return SaveWholeFile(m_path, text);
}
