#include "line/OwedLedger.h"

#include "net/GatewayAddress.h"
#include "protocol/FrameCodec.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <optional>

namespace {

constexpr int kMostNameCharacters = 120;

// A folder that only its owner, this user, can write: anything else (a
// symbolic link, another user's folder) could be used to make us write
// elsewhere.
bool OwnPrivateFolder(const QString& path)
{
#ifndef Q_OS_UNIX
    return QDir().mkpath(path);
#else
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &info) != 0) {
        if (::mkdir(name.constData(), 0700) != 0 || ::lstat(name.constData(), &info) != 0)
            return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
#endif
}

// A character device (a serial port, a pseudo-terminal) and when it was made,
// nullopt for anything else.
std::optional<QString> DeviceNode(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISCHR(info.st_mode))
        return std::nullopt;
    return QStringLiteral("%1 %2.%3")
        .arg(static_cast<qulonglong>(info.st_rdev))
        .arg(static_cast<qlonglong>(info.st_ctim.tv_sec))
        .arg(static_cast<qlonglong>(info.st_ctim.tv_nsec));
#else
    return path.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive) ? std::optional<QString>(QString()) : std::nullopt;
#endif
}

// The user's folder under the system's temporary one.
QString UserTemporaryFolder()
{
#ifdef Q_OS_UNIX
    return QStringLiteral("/tmp/tk47m-%1").arg(::getuid());
#else
    return QDir::tempPath() + QStringLiteral("/tk47m");
#endif
}

QString FileNameOf(const QString& line)
{
    QString name;
    for (const QChar c : line)
        name += c.isLetterOrNumber() || c == u'.' || c == u'-' ? c : QChar(u'_');
    return QStringLiteral("owed-") + name.right(kMostNameCharacters);
}

} // namespace

QString OwedLedger::DefaultFolder()
{
    const QByteArray chosen = qgetenv("TK47_LINE_STATE");
    if (!chosen.isEmpty())
        return OwnPrivateFolder(QFile::decodeName(chosen)) ? QFile::decodeName(chosen) : QString();
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(QFile::decodeName(runtime)).isDir()) {
        QString folder = QFile::decodeName(runtime) + QStringLiteral("/tk47m");
        if (OwnPrivateFolder(folder))
            return folder;
    }
    QString folder = UserTemporaryFolder();
    return OwnPrivateFolder(folder) ? folder : QString();
}

bool OwedLedger::KeptFor(const QString& line)
{
    if (!IsNetworkPort(line))
        return DeviceNode(line).has_value();
    QString why;
    const auto address = ReadNetAddress(line, why);
    return address && address->framing == NetAddress::Framing::RtuOverTcp;
}

namespace {

// One name for one device however it is reached (COM3 through the port map,
// a by-id link, the path itself).
QString CanonicalLine(const QString& line)
{
    if (IsNetworkPort(line))
        return line;
    const QString canonical = QFileInfo(line).canonicalFilePath();
    return canonical.isEmpty() ? line : canonical;
}

} // namespace

OwedLedger::OwedLedger(const QString& line, const QString& folder, WallClock wall)
    : m_line(CanonicalLine(line))
    , m_path(folder.isEmpty() ? QString() : folder + u'/' + FileNameOf(m_line))
    , m_wall(wall ? std::move(wall) : WallClock([] { return QDateTime::currentMSecsSinceEpoch(); }))
{
}

QString OwedLedger::DeviceIdentity() const
{
    // A device node is told apart from the one before it under the same name
    // by its device number and the time it was made; a gateway by its address.
    const auto node = DeviceNode(m_line);
    return node && !node->isEmpty() ? m_line + u' ' + *node : m_line;
}

std::vector<OwedAnswer> OwedLedger::Load(ArrivalTime now) const
{
    std::vector<OwedAnswer> owed;
    if (m_path.isEmpty())
        return owed;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return owed;
    // Small by nature: one line a request, a few hundred at the most.
    const QList<QByteArray> lines = file.read(1 << 20).split('\n');
    if (lines.isEmpty() || QString::fromUtf8(lines.front()) != DeviceIdentity())
        return owed;
    const std::int64_t wallNow = m_wall();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype space = lines[i].indexOf(' ');
        if (space <= 0)
            continue;
        bool ok = false;
        const std::int64_t sentAt = lines[i].left(space).toLongLong(&ok);
        const auto frame = HexTextToBytes(lines[i].mid(space + 1).toStdString(), " ");
        if (!ok || !frame || frame->size() < 2 || sentAt > wallNow)
            continue;
        const auto age = std::chrono::milliseconds(wallNow - sentAt);
        if (age > ReplyAssembler::kLatestAnswer)
            continue;
        owed.push_back(OwedAnswer {*frame, now - age});
    }
    return owed;
}

void OwedLedger::Store(const std::vector<OwedAnswer>& owed, ArrivalTime now) const
{
    if (m_path.isEmpty())
        return;
    if (owed.empty()) {
        QFile::remove(m_path);
        return;
    }
    QByteArray text = DeviceIdentity().toUtf8();
    const std::int64_t wallNow = m_wall();
    for (const OwedAnswer& o : owed) {
        const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(now - o.sent).count();
        text += '\n' + QByteArray::number(static_cast<qlonglong>(wallNow - age)) + ' ' +
                QByteArray::fromStdString(BytesToHexText(o.request));
    }
    text += '\n';
    // Whole or not at all, so that a reader never sees half a list. No sync:
    // the list matters for seconds, and a scan may write it every station.
    const QString next = m_path + QStringLiteral(".new");
    QFile file(next);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const bool written = file.write(text) == text.size() && file.flush();
    file.close();
    if (!written || ::rename(QFile::encodeName(next).constData(), QFile::encodeName(m_path).constData()) != 0)
        QFile::remove(next);
}
