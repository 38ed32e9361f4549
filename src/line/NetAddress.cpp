/*
 * Turns a failed address parse into a usage failure quoting the text, reason and accepted forms.
 */
#include "line/NetAddress.h"

Result<NetAddress> ParseNetAddress(const QString& text)
{
    QString why;
    if (auto address = ReadNetAddress(text, why))
        return *address;
    return Failure {ExitCode::Usage,
                    QStringLiteral("--port %1: %2 (expected tcp://HOST[:PORT] or rtu+tcp://HOST:PORT)").arg(text, why)};
}
