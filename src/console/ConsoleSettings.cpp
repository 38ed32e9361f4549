#include "console/ConsoleSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace {

QSettings Store()
{
    const QString name = ConsoleSettings::ApplicationName();
    return QSettings(QSettings::IniFormat, QSettings::UserScope, name, name);
}

} // namespace

namespace ConsoleSettings {

QString ApplicationName()
{
    const QString path = QCoreApplication::applicationFilePath();
    const QString base = QFileInfo(path).completeBaseName();
    return base.isEmpty() ? QStringLiteral("tk47m-console") : base;
}

void WriteIndex(const QString& key, int index)
{
    QSettings store = Store();
    store.setValue(QStringLiteral("Config/") + key, QString::number(index));
}

std::optional<int> ReadIndex(const QString& key, int defaultIndex)
{
    QSettings store = Store();
    const QVariant value = store.value(QStringLiteral("Config/") + key);
    if (!value.isValid())
        return defaultIndex;
    bool ok = false;
    const int index = value.toString().trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return index;
}

} // namespace ConsoleSettings
