#pragma once

#include "line/Clock.h"
#include "line/Failure.h"
#include "line/FiguresFeed.h"
#include "line/FittedWait.h"
#include "line/Line.h"
#include "line/LineFigures.h"
#include "line/PortName.h"
#include "line/RtuMaster.h"

#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// A transmitter that answered a probe.
struct FoundUnit {
    PortName port;
    LineSettings line;
    std::uint16_t station = 0;
    std::optional<std::uint16_t> hardwareId; // nullopt when it did not answer that read
    std::optional<FittedTurnaround> turnaround; // the fitted one reached, with --turnaround auto
};

// The line modes a probe tries, in order: the transmitter's rates from 1200
// to 115200 with 9600 (its default) first, at 8N1; with allModes also at
// odd and even parity and 2 stop bits (1.5 has no PC setting).
std::vector<LineSettings> ProbeSettings(bool allModes);

// "1-16", "1,3,5", device paths, or a mix ("1-4,/dev/ttyUSB0"). Numbers
// that name no device are left out: the default range names more ports
// than most machines have. nullopt for text that is none of these.
std::optional<std::vector<PortName>> ParsePortList(const QString& text);

// Looks for transmitters on one port: at each mode it asks station 0 for
// its station register and waits only as long as the exchange takes on the
// wire plus the turnaround allowance; a unit that answers is asked for its
// hardware ID and reported at once. The same unit found at a second mode
// (some UARTs take 8N2 for 8N1) is reported once.
class PortProbe {
public:
    PortProbe(Line& line, const Clock& clock, PortName port, MasterOptions options);

    // False when the port cannot be opened (the line's ErrorText says why).
    bool Run(std::span<const LineSettings> modes, std::chrono::milliseconds turnaround,
             const std::function<void(const FoundUnit&)>& found);
    // The turnaround fitted to the answers seen (FitTurnaround) once a unit
    // has answered, the one given to Run until then.
    void FitTurnaround(bool fitted) { m_fitted = fitted; }
    // Every exchange of the runs so far.
    const LineFigures& Figures() const { return m_figures; }

private:
    Line& m_line;
    const Clock& m_clock;
    PortName m_port;
    MasterOptions m_options;
    bool m_fitted = false;
    LineFigures m_figures;
};
