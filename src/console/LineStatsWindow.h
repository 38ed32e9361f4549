#pragma once

#include "line/LineFigures.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

// "通讯统计": how the window's line is doing, a row for the line and one per
// station heard: requests, answers, exceptions, misses, garbled frames (the
// causes in the cell's tooltip), late answers and echoes, and the response
// times over the recent exchanges or since the port opened. Shown afresh
// every kRefresh while it is open; "清零" starts the figures over.
class LineStatsWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRefresh {500};

    explicit LineStatsWindow(LineFigures& figures, QWidget* parent = nullptr);

    void Refresh();

private:
    void BuildControls();
    void FillRow(int row, const QString& station, const StationFigures& figures);

    LineFigures& m_figures;
    QComboBox* m_span = nullptr;
    QPushButton* m_reset = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_unrequested = nullptr;
    QTimer* m_refresh = nullptr;
};
