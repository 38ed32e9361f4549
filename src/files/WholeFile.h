#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// A file written in one go, there whole or not at all (an AtomicFile opened,
// written and committed): a saved plot, the monitor's text. The failure is
// the AtomicFile's one line.
std::optional<QString> SaveWholeFile(const QString& target, QByteArrayView bytes);
