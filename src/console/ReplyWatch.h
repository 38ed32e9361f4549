#pragma once

#include "protocol/ByteFrame.h"
#include "protocol/ReplyCheck.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QTimer;

// Follows each request until a frame answers it, for the monitor's
// diagnostics: one line for every frame dropped on the way, one for an
// exception reply, and "无应答" when no answer has come a second after the
// request went out. A reply whose bytes are still arriving at that moment is
// waited for, so a slow line gets its verdict, not a false "无应答".
class ReplyWatch : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kAnswerDeadline{1000};

    // replyComing: whether bytes have been received that no judgement has
    // taken yet.
    explicit ReplyWatch(std::function<bool()> replyComing, QObject* parent = nullptr);

    void RequestSent(const ByteFrame& request);
    void Judged(const ReplyCheck& check);
    // Forgets the request: its verdict no longer matters.
    void Cancel();

    bool Waiting() const { return m_waiting; }

signals:
    void Line(const QString& text);

private:
    void DeadlinePassed();
    void Done();

    std::function<bool()> m_replyComing;
    QTimer* m_deadline = nullptr;
    ByteFrame m_request;
    bool m_waiting = false;
    bool m_overdue = false;
};
