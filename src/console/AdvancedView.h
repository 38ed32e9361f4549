#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <vector>

// The console's advanced view: the frames and controls that the window's
// layout creates hidden, shown where the layout puts them, with the port
// frame widened so that its hidden lists and buttons are not cut off. Leaving
// the view puts back exactly the geometry and visibility it found.
class AdvancedView {
public:
    // The advanced view's outer width: room for "模块温度", the frame farthest
    // right (1096 + 209), with the margin the default window has on its right.
    static constexpr int kAdvancedOuterWidth = 1324;

    // Records the state of every control the view changes; call it once the
    // window's controls are built and before the view is first applied.
    explicit AdvancedView(QWidget& window);

    void Apply(bool on);
    bool On() const { return m_on; }
    // The window's outer size in this view; the height stays the default's.
    QSize OuterSize(QSize defaultSize) const
    {
        return m_on ? QSize(kAdvancedOuterWidth, defaultSize.height()) : defaultSize;
    }

private:
    struct Control {
        QPointer<QWidget> widget;
        QRect defaultGeometry;
        bool defaultHidden = true;
        QRect advancedGeometry;
    };

    std::vector<Control> m_controls;
    bool m_on = false;
};
