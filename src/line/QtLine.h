#pragma once

#include "line/Line.h"

#include <QSerialPort>

// The line on Qt Serial Port, used blocking: Read waits in the port's own
// wait for data with the time left to the deadline, so a reply is taken the
// moment it arrives and a time-out costs no more than the deadline.
class QtLine final : public Line {
public:
    QtLine() = default;
    ~QtLine() override;
    QtLine(const QtLine&) = delete;
    QtLine& operator=(const QtLine&) = delete;

    bool Open(const QString& devicePath, const LineSettings& settings) override;
    bool Configure(const LineSettings& settings) override;
    bool Write(const ByteFrame& frame) override;
    ByteFrame Read(TimePoint deadline) override;
    void DiscardInput() override;
    void Close() override;
    QString ErrorText() const override;
    bool Broken() const override { return m_broken; }

private:
    bool Fail(const QString& what);
    ByteFrame TakeAll();

    QSerialPort m_port;
    QString m_error;
    bool m_broken = false;
};
