#include "console/ReplyWatch.h"

#include "console/LineDiagnostics.h"

#include <QTimer>

ReplyWatch::ReplyWatch(std::function<bool()> replyComing, QObject* parent)
    : QObject(parent), m_replyComing(std::move(replyComing)), m_deadline(new QTimer(this))
{
    m_deadline->setObjectName(QStringLiteral("ReplyDeadline"));
    m_deadline->setSingleShot(true);
    m_deadline->setInterval(kAnswerDeadline);
    connect(m_deadline, &QTimer::timeout, this, &ReplyWatch::DeadlinePassed);
}

void ReplyWatch::RequestSent(const ByteFrame& request)
{
    m_request = request;
    m_waiting = true;
    m_overdue = false;
    m_deadline->start();
}

void ReplyWatch::Judged(const ReplyCheck& check)
{
    if (const auto line = JudgedLine(check, m_request))
        emit Line(*line);
    if (!m_waiting)
        return;
    if (check.IsAnswer()) {
        Done();
    } else if (m_overdue) {
        Done();
        emit Line(NoReplyLine());
    }
}

void ReplyWatch::Cancel()
{
    Done();
}

void ReplyWatch::DeadlinePassed()
{
    m_deadline->stop();
    if (!m_waiting || m_overdue)
        return;
    if (m_replyComing && m_replyComing()) {
        m_overdue = true;
        return;
    }
    Done();
    emit Line(NoReplyLine());
}

void ReplyWatch::Done()
{
    m_deadline->stop();
    m_waiting = false;
    m_overdue = false;
}
