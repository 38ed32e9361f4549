/*
 * Turns reply-cycle events into Line signals; RequestSent must precede Judged, which hands the
 * stored request to JudgedLine.
 */
#include "console/ReplyWatch.h"

#include "console/LineDiagnostics.h"

void ReplyWatch::RequestSent(const ByteFrame& request)
{
    m_request = request;
}

void ReplyWatch::Judged(const ReplyCheck& check)
{
    if (const auto line = JudgedLine(check, m_request))
        emit Line(*line);
}

void ReplyWatch::Unanswered()
{
    emit Line(NoReplyLine());
}

void ReplyWatch::CopyOnly(const ByteFrame& copy)
{
    emit Line(CopyOnlyLine(copy));
}
