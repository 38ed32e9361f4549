/*
 * Holds a port open for one unit and keeps the line and its master agreed on the mode. A change
 * goes to the line first and reaches the master only if it took, so the master's settings tell
 * which mode to reopen at. The master's exchanges feed the figures through an observer set at
 * construction.
 */
#include "unit/Session.h"

#include <utility>

// m_ownFigures is only bound by reference here; it is constructed before m_feed starts to use it.
Session::Session(Line& line, const Clock& clock, PortName port, const LinkOptions& options)
    : Session(line, clock, std::move(port), options, m_ownFigures)
{
}

Session::Session(Line& line, const Clock& clock, PortName port, const LinkOptions& options, LineFigures& figures)
    : m_line(line)
    , m_port(std::move(port))
    , m_opening(options.line)
    , m_master(line, clock, options.master, options.line)
    , m_unit(m_master, line, m_port.Label(), options.station)
    , m_figures(figures)
    , m_feed(m_figures, [this] { return LinePace {m_master.Settings().BitsPerCharacter(), m_master.Settings().baud}; })
{
    m_master.Observe(&m_feed);
}

Session::~Session()
{
    m_line.Close();
}

std::optional<Failure> Session::Open()
{
    // What the device still owes from the program before, and what this one
    // leaves owing, for every command and the service alike.
    if (OwedLedger::KeptFor(m_port.devicePath))
        m_master.UseLedger(OwedLedger(m_port.devicePath));
    if (!m_line.Open(m_port.devicePath, m_opening))
        return Failure {ExitCode::PortFailed, QStringLiteral("%1: cannot open: %2").arg(m_port.Label(), m_line.ErrorText())};
    m_master.LineOpened();
    return std::nullopt;
}

std::optional<Failure> Session::Reopen()
{
    m_line.Close();
    // The master's mode, not m_opening: SetLine may have changed it since Open.
    if (!m_line.Open(m_port.devicePath, m_master.Settings()))
        return Failure {ExitCode::PortFailed, QStringLiteral("%1: cannot open: %2").arg(m_port.Label(), m_line.ErrorText())};
    // Another adapter may have come back under the name.
    m_master.LineOpened();
    return std::nullopt;
}

std::optional<Failure> Session::SetLine(const LineSettings& settings)
{
    if (!m_line.Configure(settings)) {
        return Failure {ExitCode::PortFailed,
                        QStringLiteral("%1: cannot set the line to %2: %3").arg(m_port.Label(), settings.Text(), m_line.ErrorText())};
    }
    m_master.LineChanged(settings);
    return std::nullopt;
}

bool Session::CanSetLine(const LineSettings& settings)
{
    const LineSettings now = m_master.Settings();
    // Tries the mode on the line itself and then puts the old one back. The master is told of
    // neither, so LineMode() does not change.
    const bool can = m_line.Configure(settings);
    m_line.Configure(now);
    return can;
}
