#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// tk47m-sim or tk47m-peer as a child process, with its config home pointing
// at the test's folder so that its --port entry lands in the test's own port
// map. Its stderr is gathered as the Qt event loop runs: the console under
// test does its serial work in that loop, so nothing here blocks on the child
// once it has printed its pty path.
class DeviceProgram {
public:
    DeviceProgram(const QString& program, const QStringList& args, const QString& configHome);
    ~DeviceProgram();
    DeviceProgram(const DeviceProgram&) = delete;
    DeviceProgram& operator=(const DeviceProgram&) = delete;

    // The first stdout line, the pty's slave side; empty if none came.
    const QString& SlavePath() const { return m_slavePath; }

    // Everything it has logged on stderr so far.
    QString Log();
    // The logged lines (the program's name prefix taken off) that begin with
    // prefix, oldest first; "rx " gives every request it took off the line.
    QStringList LogLines(const QString& prefix);

    QString Describe();

    // SIGKILL: gone at once, with no clean-up; its port map entry is left
    // pointing at a pty that no longer exists.
    void Kill();
    // Whether it has ended within the bound; runs the Qt event loop meanwhile.
    bool WaitForExit(int boundMs);

private:
    QProcess m_process;
    QString m_name;
    QString m_slavePath;
    QByteArray m_stderr;
};
