#pragma once

#include "protocol/ByteFrame.h"
#include "protocol/ReplyCheck.h"

#include <QObject>
#include <QString>

// Says for the monitor's diagnostics what became of each request: a line for
// every frame dropped on the way (noise, a late answer, one that came with
// nothing asked), one for an exception reply, "无应答" when the deadline
// passed without an answer, and one when a write's answer could not be told
// from its echo. The window's reply cycle tells it what happened; it keeps
// no time of its own.
class ReplyWatch : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void RequestSent(const ByteFrame& request);
    void Judged(const ReplyCheck& check);
    void Unanswered();
    void CopyOnly(const ByteFrame& copy);

signals:
    void Line(const QString& text);

private:
    ByteFrame m_request;
};
