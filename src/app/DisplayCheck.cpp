#include "app/DisplayCheck.h"

namespace DisplayCheck {

bool Available(const QStringList& arguments, const Environment& environment)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    Q_UNUSED(arguments);
    Q_UNUSED(environment);
    return true;
#else
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!environment(name).isEmpty())
            return true;
    }
    // Qt takes its own options with one dash or two, the value as the next
    // argument; the first argument is the program.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if ((argument == QLatin1String("-platform") || argument == QLatin1String("--platform")) &&
            !arguments.at(i + 1).isEmpty())
            return true;
    }
    return false;
#endif
}

QString NoDisplayMessage(const QString& program)
{
    return program + QStringLiteral(": no display (DISPLAY and WAYLAND_DISPLAY are unset): start it from a desktop "
                                    "session, set DISPLAY, or from the source tree run bash scripts/run.sh, which "
                                    "gives it a private screen viewed through VNC");
}

} // namespace DisplayCheck
