#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Whether the window will have a screen to open on, asked before the GUI
// application exists: Qt's own answer to a missing display is an abort.
namespace DisplayCheck {

// One environment variable's value, empty when it is unset.
using Environment = std::function<QString(const char* name)>;

// An X or Wayland display named in the environment, or a platform chosen
// through QT_QPA_PLATFORM or Qt's -platform option (offscreen, vnc, ...).
// Windows and macOS always have their desktop.
bool Available(const QStringList& arguments, const Environment& environment);

// The one line that says what to do without a display.
QString NoDisplayMessage(const QString& program);

} // namespace DisplayCheck
