#include "serial/AdapterLatency.h"

#include <QFile>
#include <QFileInfo>

std::chrono::milliseconds AdapterLatency(const QString& devicePath, const QString& sysRoot)
{
    // A by-id link or a port map entry leads to the device node, whose name
    // sysfs knows.
    const QString target = QFileInfo(devicePath).canonicalFilePath();
    const QString name = QFileInfo(target.isEmpty() ? devicePath : target).fileName();
    if (name.isEmpty())
        return {};
    QFile timer(QStringLiteral("%1/class/tty/%2/device/latency_timer").arg(sysRoot, name));
    if (!timer.open(QIODevice::ReadOnly))
        return {};
    bool ok = false;
    const int ms = QString::fromLatin1(timer.read(16)).trimmed().toInt(&ok);
    return ok && ms > 0 && ms <= 255 ? std::chrono::milliseconds(ms) : std::chrono::milliseconds {};
}

std::chrono::microseconds FitFloor(const QString& devicePath)
{
    return AdapterLatency(devicePath) + kSchedulingAllowance;
}
