#include "DeviceProgram.h"

#include "support/QtDriving.h"

#include <QFileInfo>
#include <QProcessEnvironment>

namespace {

// Only reached when the program is broken; a healthy one prints its path at once.
constexpr int kStartBoundMs = 10000;
constexpr int kStopBoundMs = 10000;

} // namespace

DeviceProgram::DeviceProgram(const QString& program, const QStringList& args, const QString& configHome)
    : m_name(QFileInfo(program).fileName())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    m_process.setProcessEnvironment(environment);
    m_process.start(program, args);
    if (!m_process.waitForStarted(kStartBoundMs))
        return;
    while (!m_process.canReadLine() && m_process.waitForReadyRead(kStartBoundMs)) {
    }
    if (m_process.canReadLine())
        m_slavePath = QString::fromLocal8Bit(m_process.readLine()).trimmed();
}

DeviceProgram::~DeviceProgram()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // SIGTERM lets the program take its entry out of the port map.
    m_process.terminate();
    if (!m_process.waitForFinished(kStopBoundMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopBoundMs);
    }
}

QString DeviceProgram::Log()
{
    // The program logs a request before it answers, but QProcess holds only
    // what the event loop pulled in: take what the pipe holds now as well.
    m_process.waitForReadyRead(0);
    m_stderr += m_process.readAllStandardError();
    return QString::fromLocal8Bit(m_stderr);
}

QStringList DeviceProgram::LogLines(const QString& prefix)
{
    const QString namePrefix = m_name + QStringLiteral(": ");
    QStringList lines;
    for (QString line : Log().split(QLatin1Char('\n'))) {
        if (line.startsWith(namePrefix))
            line.remove(0, namePrefix.size());
        if (line.startsWith(prefix))
            lines << line;
    }
    return lines;
}

QString DeviceProgram::Describe()
{
    return m_name + QStringLiteral(" on ") + m_slavePath + QStringLiteral(", log:\n") + Log();
}

void DeviceProgram::Kill()
{
    m_process.kill();
}

bool DeviceProgram::WaitForExit(int boundMs)
{
    // The console under test keeps being served while the program winds up.
    return WaitFor([this] { return m_process.state() == QProcess::NotRunning; }, boundMs);
}
