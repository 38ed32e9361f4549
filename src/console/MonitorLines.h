#pragma once

#include <QObject>

class QPlainTextEdit;

// Keeps the monitor to its newest lines, so that a day of reads shown there
// cannot grow the window without end. Past the bound the oldest lines go, a
// tenth of the bound at a time (trimming is rare and cheap), and the first
// line then says how many have gone. The monitor keeps no undo history:
// every appended line would stay there, dropped lines too.
//
// A child of the monitor named "MonitorLines"; the window calls Trim after
// each append. Text the window puts in place of the monitor's (a clear)
// starts afresh, with nothing dropped.
class MonitorLines final : public QObject {
    Q_OBJECT

public:
    // Eight hours of the trend at one read a second with its reads shown
    // (four lines a read: 115,200) fit with room to spare, and the box then
    // holds about 90 MB (the bench's monitor run), where unbounded a day of
    // it came to a quarter of a gigabyte.
    static constexpr int kMostLines = 150'000;

    explicit MonitorLines(QPlainTextEdit& monitor);

    void Trim();
    // The bound, in lines, the notice line included (tests set a small one).
    void SetMostLines(int lines) { m_most = lines; }
    int MostLines() const { return m_most; }
    // Lines dropped since the monitor's text was last put in place.
    long long Dropped() const { return m_dropped; }

private:
    QPlainTextEdit& m_monitor;
    int m_most = kMostLines;
    long long m_dropped = 0;
};
