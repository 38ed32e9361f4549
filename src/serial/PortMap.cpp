#include "serial/PortMap.h"

#include "net/GatewayAddress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace {

QStringList ListedSerialPorts()
{
    QStringList paths;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        paths << info.systemLocation();
    return paths;
}

// The device an entry names: a link's target, the first line of a plain
// file, else the entry itself (a device node, a directory, a FIFO), which
// then fails to open as what it is. A bare name in the file is a device under
// /dev, as Qt names ports; a gateway's address (tcp://..., rtu+tcp://...)
// stays as it is. Only a plain file is read, and only its start: a
// FIFO would block the read, a huge file stall it.
QString EntryTarget(const QFileInfo& entry)
{
    constexpr qint64 kLongestLine = 4096;
    if (entry.isSymLink())
        return entry.symLinkTarget();
    if (!entry.isFile())
        return entry.absoluteFilePath();
    QFile file(entry.filePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QString line = QString::fromLocal8Bit(file.readLine(kLongestLine)).trimmed();
    if (line.isEmpty() || QDir::isAbsolutePath(line) || IsNetworkPort(line))
        return line;
    return QStringLiteral("/dev/") + line;
}

std::map<std::int32_t, QFileInfo> MapEntries(const QString& folder)
{
    std::map<std::int32_t, QFileInfo> entries;
    if (folder.isEmpty())
        return entries;
    // Every kind of entry counts, dangling links and directories included:
    // one that leads nowhere must fail to open, never hand its number back
    // to the system's list, whose first device is some other line.
    const auto infos = QDir(folder).entryInfoList({QStringLiteral("com*")},
                                                  QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : infos) {
        if (const auto number = PortMap::ComNumber(info.fileName(), Qt::CaseSensitive))
            entries.emplace(*number, info);
    }
    return entries;
}

} // namespace

PortMap::PortMap() : PortMap(UserFolder(), ListedSerialPorts) {}

std::optional<std::int32_t> PortMap::ComNumber(const QString& name, Qt::CaseSensitivity prefixCase)
{
    if (!name.startsWith(QLatin1String("com"), prefixCase) || name.size() < 4 || name.at(3) == QLatin1Char('0'))
        return std::nullopt;
    const QStringView digits = QStringView(name).mid(3);
    if (!std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return std::nullopt;
    bool ok = false;
    const int number = digits.toInt(&ok);
    return ok ? std::optional<std::int32_t>(number) : std::nullopt;
}

PortMap::PortMap(QString folder, SystemPorts systemPorts)
    : m_folder(std::move(folder))
    , m_systemPorts(std::move(systemPorts))
{
}

QString PortMap::UserFolder()
{
#ifdef Q_OS_WIN
    return {};
#else
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/tk47m-console/ports");
#endif
}

QString PortMap::DevicePath(std::int32_t port) const
{
    if (port < 1)
        return {};
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(port);
#else
    const auto entries = MapEntries(m_folder);
    if (!entries.empty()) {
        const auto it = entries.find(port);
        return it == entries.end() ? QString() : EntryTarget(it->second);
    }

    if (port > m_numbered.size())
        NumberNewDevices(OrderedSystemPorts());
    return port <= m_numbered.size() ? m_numbered.at(port - 1) : QString();
#endif
}

void PortMap::NumberNewDevices(const QStringList& listed) const
{
    for (const QString& device : listed) {
        if (!m_numbered.contains(device))
            m_numbered << device;
    }
}

QStringList PortMap::OrderedSystemPorts() const
{
    if (m_holds > 0 && m_heldList)
        return *m_heldList;
    QStringList listed = m_systemPorts ? m_systemPorts() : QStringList();
    std::sort(listed.begin(), listed.end(), [](const QString& a, const QString& b) {
        return NaturalLess(QFileInfo(a).fileName(), QFileInfo(b).fileName());
    });
    if (m_holds > 0)
        m_heldList = listed;
    return listed;
}

void PortMap::HoldSystemList()
{
    ++m_holds;
}

void PortMap::ReleaseSystemList()
{
    if (m_holds == 0)
        return;
    if (--m_holds == 0)
        m_heldList.reset();
}

bool PortMap::NaturalLess(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a.at(endA).isDigit())
                ++endA;
            while (endB < b.size() && b.at(endB).isDigit())
                ++endB;
            // Compare the runs as numbers without converting: strip leading
            // zeros, then the longer run is the larger, else digit by digit.
            QStringView runA = QStringView(a).mid(i, endA - i);
            QStringView runB = QStringView(b).mid(j, endB - j);
            while (runA.size() > 1 && runA.front() == QLatin1Char('0'))
                runA = runA.mid(1);
            while (runB.size() > 1 && runB.front() == QLatin1Char('0'))
                runB = runB.mid(1);
            if (runA.size() != runB.size())
                return runA.size() < runB.size();
            if (const int order = runA.compare(runB); order != 0)
                return order < 0;
            i = endA;
            j = endB;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j);
        ++i;
        ++j;
    }
    // One is a prefix of the other; the shorter rest goes first.
    return (a.size() - i) < (b.size() - j);
}
