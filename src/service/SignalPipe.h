#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

// SIGTERM, SIGINT and SIGHUP brought into the event loop: the handler only
// writes the signal's number to a pipe, and the loop reads it and emits.
class SignalPipe final : public QObject {
    Q_OBJECT
public:
    SignalPipe();
    ~SignalPipe() override;
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

signals:
    void stopRequested();
    void reloadRequested();

private:
    void Drain();

    std::unique_ptr<QSocketNotifier> m_notifier;
};
