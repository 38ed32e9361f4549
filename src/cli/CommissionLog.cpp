/*
 * Builds the log's header and rows as CSV text ending in a newline; both must keep the same column
 * order.
 */
#include "cli/CommissionLog.h"

#include "files/ReadingsLog.h"

QByteArray CommissionLogHeader()
{
    return QByteArrayLiteral("hardware_id,station,baud,time\n");
}

QByteArray CommissionLogRow(const Commissioned& unit)
{
    const QString baud = unit.baud ? QString::number(*unit.baud) : QString();
    return QStringLiteral("%1,%2,%3,%4\n").arg(unit.hardwareId).arg(unit.station).arg(baud, ReadingTime(unit.time)).toUtf8();
}
