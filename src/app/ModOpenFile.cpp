#include "app/ModOpenFile.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

ModOpenFile::ShellHandler& Handler()
{
    static ModOpenFile::ShellHandler handler;
    return handler;
}

} // namespace

namespace ModOpenFile {

void SetShellHandler(ShellHandler handler)
{
    Handler() = std::move(handler);
}

void ShellOpen(const QString& target, const QString& directory, int showMode)
{
    if (Handler()) {
        Handler()(target, directory, showMode);
        return;
    }
    // Only web addresses are handed on: the text is never run as a command,
    // so a changed label cannot start a program.
    const QUrl url = QUrl::fromUserInput(target);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return;
    QDesktopServices::openUrl(url);
}

} // namespace ModOpenFile
