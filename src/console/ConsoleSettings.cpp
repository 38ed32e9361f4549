#include "console/ConsoleSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

// Names no program uses, for a store that never exists.
const QString kProbeName = QStringLiteral("tk47m-console-store-probe");

enum class StoreState { Usable, Missing, TooLarge, NotAFile };

StoreState StateOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return StoreState::Missing;
    if (!info.isFile())
        return StoreState::NotAFile;
    return info.size() > ConsoleSettings::kLargestStoreBytes ? StoreState::TooLarge : StoreState::Usable;
}

} // namespace

namespace ConsoleSettings {

QString ApplicationName()
{
    const QString path = QCoreApplication::applicationFilePath();
    const QString base = QFileInfo(path).completeBaseName();
    return base.isEmpty() ? QStringLiteral("tk47m-console") : base;
}

QString StorePath()
{
    // QSettings reads its files as it is made, so the store's own must not
    // be made before the file is checked. One for a name nobody uses tells
    // the folder of per-user INI files, honouring QSettings::setPath, and
    // reads only files that are not there.
    const QSettings probe(QSettings::IniFormat, QSettings::UserScope, kProbeName, kProbeName);
    const QDir base = QFileInfo(QFileInfo(probe.fileName()).absolutePath()).dir();
    const QString name = ApplicationName();
    return base.filePath(name + QLatin1Char('/') + name + QStringLiteral(".ini"));
}

void WriteIndexes(std::initializer_list<std::pair<QString, int>> indexes)
{
    const QString path = StorePath();
    switch (StateOf(path)) {
    case StoreState::NotAFile:
        return;
    case StoreState::TooLarge:
        // Read, it would stall every "打开"; nothing in it is worth keeping.
        QFile::remove(path);
        break;
    case StoreState::Usable:
    case StoreState::Missing:
        break;
    }
    QSettings store(path, QSettings::IniFormat);
    for (const auto& [key, index] : indexes)
        store.setValue(QStringLiteral("Config/") + key, QString::number(index));
}

void WriteIndex(const QString& key, int index)
{
    WriteIndexes({{key, index}});
}

std::optional<int> ReadIndex(const QString& key, int defaultIndex)
{
    const QString path = StorePath();
    if (StateOf(path) != StoreState::Usable)
        return defaultIndex;
    const QSettings store(path, QSettings::IniFormat);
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
