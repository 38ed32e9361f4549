#pragma once

#include "line/Clock.h"
#include "line/Failure.h"
#include "line/FiguresFeed.h"
#include "line/Line.h"
#include "line/LineFigures.h"
#include "line/PortName.h"
#include "line/RtuMaster.h"
#include "unit/UnitLink.h"

#include <chrono>
#include <cstdint>

// What the global options say about the line and the unit.
struct LinkOptions {
    QString port = QStringLiteral("COM1");
    LineSettings line;
    std::uint8_t station = 1;
    MasterOptions master;
    // How long a gateway may take to accept the connection.
    std::chrono::milliseconds connectTimeout {3000};
    // The line's figures on stderr once the command is done (--stats).
    bool stats = false;
};

// An open line to one unit: the line, its master and the unit's link, for
// the length of one command.
class Session {
public:
    Session(Line& line, const Clock& clock, PortName port, const LinkOptions& options);
    // The same, its figures kept in `figures`, which outlives it: a service
    // that opens its port anew after a failure counts on from where it was.
    Session(Line& line, const Clock& clock, PortName port, const LinkOptions& options, LineFigures& figures);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens the port at the options' line mode.
    std::optional<Failure> Open();
    // Closes the port and opens it again at the mode it had: after the
    // device went away, it may have come back.
    std::optional<Failure> Reopen();

    UnitLink& Unit() { return m_unit; }
    RtuMaster& Master() { return m_master; }
    const LineSettings& LineMode() const { return m_master.Settings(); }
    const PortName& Port() const { return m_port; }
    // How the line has done since the session began: every exchange of the
    // master, whatever the command.
    const LineFigures& Figures() const { return m_figures; }

    // Sets the PC side to another mode; the failure says why it cannot be.
    std::optional<Failure> SetLine(const LineSettings& settings);
    // Whether the PC side can be set to the mode; leaves it as it was.
    bool CanSetLine(const LineSettings& settings);

private:
    Line& m_line;
    PortName m_port;
    LineSettings m_opening;
    RtuMaster m_master;
    UnitLink m_unit;
    LineFigures m_ownFigures; // unless given others
    LineFigures& m_figures;
    FiguresFeed m_feed;
};
