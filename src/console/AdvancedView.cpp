#include "console/AdvancedView.h"

#include "console/ControlFactory.h"

#include <optional>

namespace {

struct Shown {
    const char* name;
    // Where it goes in the advanced view; none: where the layout has it.
    std::optional<QRect> geometry;
};

const Shown kShown[] = {
    {"Frame8", std::nullopt},
    {"Frame24", std::nullopt},
    {"Frame23", std::nullopt},
    {"Frame6", std::nullopt},
    {"temp_High", std::nullopt},
    // The port frame's hidden controls reach to 296 + 89; the frame grows to
    // hold them with the margin its left edge has (8).
    {"Frame1", QRect(16, 56, 393, 73)},
    {"StopBit", std::nullopt},
    {"Parity", std::nullopt},
    {"Command1", std::nullopt},
    // "停止" sits at 391 in the layout, inside the widened port frame; it
    // moves right, clear of the frame (ends at 409) and of "地址" (512).
    {"Command4", QRect(418, 63, 57, 33)},
    {"TrendOpen", std::nullopt},
    {"MonitorSave", std::nullopt},
    {"CalibrationOpen", std::nullopt},
    {"BusScanOpen", std::nullopt},
    {"LineStatsOpen", std::nullopt},
};

} // namespace

AdvancedView::AdvancedView(QWidget& window)
{
    for (const Shown& shown : kShown) {
        QWidget* widget = RequireControl(&window, QString::fromUtf8(shown.name));
        m_controls.push_back(
            {widget, widget->geometry(), widget->isHidden(), shown.geometry.value_or(widget->geometry())});
    }
}

void AdvancedView::Apply(bool on)
{
    m_on = on;
    for (const Control& control : m_controls) {
        if (control.widget == nullptr)
            continue;
        control.widget->setGeometry(on ? control.advancedGeometry : control.defaultGeometry);
        control.widget->setHidden(on ? false : control.defaultHidden);
    }
}
