#pragma once

#include <QWidget>

#include <functional>

class QGroupBox;
class QLabel;
class QTimer;

// The start-up window: a picture, the product line and the maker's link.
// Its 100 ms timer shows the main window at the 15th tick and closes the
// splash at the 20th.
class frmSplash : public QWidget {
    Q_OBJECT

public:
    static constexpr int kShowMainTick = 15;
    static constexpr int kCloseTick = 20;

    explicit frmSplash(std::function<void()> showMainWindow, QWidget* parent = nullptr);

    QTimer* Timer() const { return m_Timer1; }
    void Timer1_Timer();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Unload();

    std::function<void()> m_showMainWindow;
    QTimer* m_Timer1 = nullptr;
    QGroupBox* m_Frame1 = nullptr;
    QLabel* m_Label1 = nullptr;
    QLabel* m_labURL = nullptr;
};
