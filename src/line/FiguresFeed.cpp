#include "line/FiguresFeed.h"

#include "serial/WireTime.h"

#include <algorithm>
#include <utility>

FiguresFeed::FiguresFeed(LineFigures& figures, PaceOf pace)
    : m_figures(figures)
    , m_pace(std::move(pace))
{
}

void FiguresFeed::Began(const ByteFrame& request, ArrivalTime written, const AssemblyStep& leftovers)
{
    // A request cut short (the port closed under it) is left uncounted.
    m_outstanding.reset();
    Count(leftovers.dropped, written);
    if (request.empty())
        return;
    const LinePace pace = m_pace();
    m_outstanding = Outstanding {request.front(), written + WireTime(request.size(), pace.bitsPerCharacter, pace.baud), false};
}

void FiguresFeed::Stepped(const AssemblyStep& step, ArrivalTime at)
{
    Count(step.dropped, at);
    if (!m_outstanding || !step.Settled())
        return;
    ExchangeRecord record;
    record.station = m_outstanding->station;
    record.sent = m_outstanding->sent;
    record.echo = m_outstanding->echo || step.answer.echoRemoved;
    record.answered = at;
    if (step.state == Assembly::Answered) {
        record.outcome = step.answer.exception ? Outcome::Exception : Outcome::Answer;
        const LinePace pace = m_pace();
        record.answerWire = WireTime(step.answer.reply.size(), pace.bitsPerCharacter, pace.baud);
    } else {
        record.outcome = step.state == Assembly::CopyOnly ? Outcome::CopyOnly : Outcome::NoAnswer;
    }
    m_settled = m_outstanding;
    m_outstanding.reset();
    m_figures.Record(record);
}

void FiguresFeed::Count(const std::vector<ReplyCheck>& dropped, ArrivalTime at)
{
    for (const ReplyCheck& frame : dropped) {
        if (frame.fault == ReplyFault::EchoOnly) {
            if (m_outstanding)
                m_outstanding->echo = true;
            continue;
        }
        if (frame.fault == ReplyFault::Late && !frame.reply.empty()) {
            // The slow unit's, whatever is asked now; its time runs from the
            // request it answers, up to when the master took it.
            std::optional<std::chrono::microseconds> time;
            if (m_settled) {
                const LinePace pace = m_pace();
                time = std::max(at - WireTime(frame.reply.size(), pace.bitsPerCharacter, pace.baud) - m_settled->sent,
                                std::chrono::microseconds {0});
            }
            m_figures.Dropped(frame.reply.front(), frame.fault, time);
            continue;
        }
        // Noise while a request is out is its station's garbled reply, noise
        // between requests the line's alone.
        m_figures.Dropped(m_outstanding ? std::optional(m_outstanding->station) : std::nullopt, frame.fault);
    }
}
