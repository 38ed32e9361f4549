/*
 * Lays the first bytes down through m_start, commits them, then reopens the same path in m_file
 * for appending, and from there on each row goes straight to the handle. For the standard output
 * m_start stays in use throughout and m_file is not opened. Open must succeed before a row for a
 * file is taken.
 */
#include "files/GrowingFile.h"

#include "files/SystemFile.h"

#include <utility>

GrowingFile::GrowingFile(QString target, std::FILE* standardOutput)
    : m_start(std::move(target), standardOutput)
{
}

QString GrowingFile::Fail(const QString& reason)
{
    // Once closed, a later Append reports "not open" and Close has nothing left to sync.
    m_file.close();
    return QStringLiteral("%1: cannot write: %2; the file holds every row before this one").arg(m_start.Target(), reason);
}

std::optional<QString> GrowingFile::Open(QByteArrayView first)
{
    if (auto failure = m_start.Open())
        return failure;
    if (auto failure = m_start.Write(first))
        return failure;
    if (m_start.IsStandardOutput())
        return std::nullopt;
    if (auto failure = m_start.Commit())
        return failure;
    // The file just put in place, by its name, from its end on.
    m_file.setFileName(m_start.Target());
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return Fail(m_file.errorString());
    return std::nullopt;
}

std::optional<QString> GrowingFile::Append(QByteArrayView row)
{
    if (m_start.IsStandardOutput())
        return m_start.Write(row);
    if (!m_file.isOpen())
        return Fail(QStringLiteral("not open"));
    // The size before the write is where a failed row is cut back to: with 120 bytes here and 15
    // of a 40-byte row taken, 135 goes back to 120.
    const qint64 whole = m_file.size();
    if (const auto reason = WriteAllBytes(m_file.handle(), row)) {
        // Whatever part of the row got in goes again: the file ends on a whole row.
        m_file.resize(whole);
        return Fail(*reason);
    }
    return std::nullopt;
}

std::optional<QString> GrowingFile::Close()
{
    if (m_start.IsStandardOutput())
        return m_start.Commit();
    if (!m_file.isOpen())
        return std::nullopt;
    const auto reason = SyncFileToDisk(m_file.handle());
    m_file.close();
    if (reason)
        return QStringLiteral("%1: cannot sync: %2; the file holds every row written").arg(m_start.Target(), *reason);
    return std::nullopt;
}
