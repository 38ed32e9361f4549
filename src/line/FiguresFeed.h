#pragma once

#include "line/ExchangeObserver.h"
#include "line/LineFigures.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The line's pace, for the wire time of a frame: the bits of one character
// and the rate.
struct LinePace {
    double bitsPerCharacter = 10.0;
    std::int32_t baud = 9600;
};

// Turns what a master shows of its exchanges into figures: a record per
// settled request, timed from its last bit on the wire, and every dropped
// frame counted against the station it concerns. A late answer is timed
// too, from the request it answers: it is how long that unit took, and a
// wait fitted to the line must grow with it. The same for every master, so
// that the window's figures and tk47m's mean the same.
class FiguresFeed final : public ExchangeObserver {
public:
    using PaceOf = std::function<LinePace()>;

    FiguresFeed(LineFigures& figures, PaceOf pace);

    void Began(const ByteFrame& request, ArrivalTime written, const AssemblyStep& leftovers) override;
    void Stepped(const AssemblyStep& step, ArrivalTime at) override;

private:
    struct Outstanding {
        std::uint8_t station = 0;
        ArrivalTime sent {0}; // the request's last bit
        bool echo = false;
    };

    void Count(const std::vector<ReplyCheck>& dropped, ArrivalTime at);

    LineFigures& m_figures;
    PaceOf m_pace;
    std::optional<Outstanding> m_outstanding;
    // The request settled last: a late answer is its answer, timed from it.
    std::optional<Outstanding> m_settled;
};
