/*
 * Pins down how the panels look when freshly built: which frame holds a control, its place, font,
 * caption or starting text, tooltip and visibility. The first test walks a table of buttons, check
 * boxes and text boxes; the others cover the two red check boxes and the three drop-down lists.
 * Each test builds its own rig and clicks nothing, so the values are the starting ones.
 */
#include "PanelTestHost.h"

#include <QPalette>

namespace {

// Expected look of one control. The defaults are checked as well: a row that stops at the point
// size demands an empty tooltip and a control that is neither hidden nor bold.
struct ControlSpot {
    const char* name;
    const char* frame;
    // Measured from the top left corner of the parent frame, not of the window, so moving a whole
    // frame does not disturb these rows.
    QRect geometry;
    const char* text; // caption of a button or check box, initial text of a box
    double points;
    const char* tooltip = "";
    bool hidden = false;
    bool bold = false;
};

// A sample of the controls rather than the full set. Members are filled by position, which is why
// temp_High spells out an empty tooltip to reach hidden and bold.
const ControlSpot kSpots[] = {
    {"CH1", "Frame3", {8, 21, 81, 25}, "", 14.25},
    {"CH8", "Frame3", {6, 231, 81, 25}, "", 14.25},
    {"Command11", "Frame3", {97, 112, 89, 25}, "读取CH4", 14.25},
    {"Command12", "Frame3", {27, 264, 111, 25}, "读取所有", 10.5},
    {"temp_High", "Frame3", {112, 0, 65, 19}, "0.01度", 9, "", true, true},
    {"just1", "Frame2", {75, 21, 57, 25}, "0", 14.25, "设置范围为(-10.00~+10.00)"},
    {"Command33", "Frame2", {9, 234, 57, 25}, "设置", 14.25},
    {"Command32", "Frame2", {145, 234, 57, 25}, "读取", 14.25},
    {"Command24", "Frame2", {156, 0, 52, 22}, "Reset", 9},
    {"Command19", "Frame2", {9, 264, 90, 25}, "设置所有", 10.5},
    {"Command22", "Frame2", {108, 264, 93, 25}, "读取所有", 10.5},
    {"Array_type_CH5", "Frame4", {78, 144, 57, 25}, "0", 14.25},
    {"Command41", "Frame4", {9, 57, 49, 25}, "设置", 14.25},
    {"Command52", "Frame4", {153, 237, 82, 25}, "读取CH8", 14.25},
    {"Command56", "Frame4", {189, 0, 52, 22}, "Reset", 9},
    {"Command55", "Frame4", {24, 270, 90, 25}, "设置所有", 10.5},
    {"Command54", "Frame4", {123, 270, 93, 25}, "读取所有", 10.5},
    {"Command21", "Frame5", {5, 24, 57, 25}, "设置", 14.25},
    {"fhGPRSaddr", "Frame5", {69, 24, 57, 25}, "1", 14.25},
    {"Command20", "Frame5", {129, 24, 57, 25}, "读取", 14.25},
    {"Command6", "Frame7", {6, 21, 49, 25}, "设置", 14.25},
    {"Command7", "Frame7", {152, 21, 49, 25}, "读取", 14.25},
    {"random_ID", "Frame11", {16, 16, 113, 25}, "", 14.25, "硬件随机编号"},
    {"Command58", "Frame11", {135, 21, 57, 25}, "读取", 14.25},
    {"Command60", "Frame23", {8, 24, 49, 25}, "设置", 14.25},
    {"Command57", "Frame23", {144, 24, 57, 25}, "读取", 14.25},
    {"Command64", "Frame24", {8, 24, 49, 25}, "设置", 14.25},
    {"Command65", "Frame24", {136, 24, 49, 25}, "读取", 14.25},
    {"NtcTemp", "Frame6", {16, 24, 113, 25}, "1", 14.25},
    {"Command25", "Frame6", {144, 24, 57, 25}, "读取", 14.25},
    {"RES0", "Frame8", {8, 21, 73, 25}, "", 14.25},
    {"Command59", "Frame8", {88, 232, 89, 25}, "读取CH8", 14.25},
    {"H_RES", "Frame8", {120, 0, 65, 19}, "高阻值", 9, "65K以上", false, true},
    {"Command66", "Frame8", {27, 264, 111, 25}, "读取所有", 10.5},
};

TEST(PanelLayout, ControlsSitInTheirFramesWithTheirLook)
{
    PanelRig rig;
    for (const ControlSpot& spot : kSpots) {
        SCOPED_TRACE(spot.name);
        auto& control = rig.Get<QWidget>(spot.name);
        // Stops here if there is no parent, since the next line dereferences it.
        ASSERT_NE(control.parentWidget(), nullptr);
        EXPECT_EQ(control.parentWidget()->objectName(), spot.frame);
        EXPECT_EQ(control.geometry(), spot.geometry);
        // QFont gives back the family that was asked for, so this holds on a machine without the
        // font too.
        EXPECT_EQ(control.font().family(), QStringLiteral("宋体"));
        EXPECT_DOUBLE_EQ(control.font().pointSizeF(), spot.points);
        EXPECT_EQ(control.font().bold(), spot.bold);
        EXPECT_EQ(control.toolTip(), QString::fromUtf8(spot.tooltip));
        // isHidden speaks of the control's own state. isVisible would also be false for a control
        // whose ancestors are not shown.
        EXPECT_EQ(control.isHidden(), spot.hidden);
        // Check boxes are QAbstractButtons too, so they take this branch with the push buttons. A
        // control that is no button must be a QLineEdit, and its text is centred.
        if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
            EXPECT_EQ(button->text(), QString::fromUtf8(spot.text));
        } else {
            auto& box = rig.Get<QLineEdit>(spot.name);
            EXPECT_EQ(box.text(), QString::fromUtf8(spot.text));
            EXPECT_EQ(box.alignment(), Qt::AlignCenter);
        }
    }
}

// The start state matters beyond the look: with H_RES unticked the resistance buttons read the
// 16-bit registers.
TEST(PanelLayout, EdgeCheckBoxesAreRedAndStartUnticked)
{
    PanelRig rig;
    for (const char* name : {"temp_High", "H_RES"}) {
        auto& box = rig.Get<QCheckBox>(name);
        // WindowText is the palette role a check box draws its caption with.
        EXPECT_EQ(box.palette().color(QPalette::WindowText), QColor(255, 0, 0)) << name;
        EXPECT_EQ(box.checkState(), Qt::Unchecked) << name;
    }
}

// The order of the entries is part of the protocol, because their indexes are what the device
// registers hold: 9600 must stay at 5 and EVEN at 2. The two leading "不支持" entries in the baud
// list keep 1200 at index 2, so removing one would shift each rate.
TEST(PanelLayout, ListsHoldTheirEntriesWithoutSelection)
{
    PanelRig rig;
    const struct {
        const char* name;
        const char* frame;
        QRect geometry;
        QStringList items;
        const char* tooltip;
    } lists[] = {
        {"bt", "Frame7", {63, 24, 81, 22},
         {"不支持", "不支持", "1200", "2400", "4800", "9600", "19200", "38400", "43000", "56000", "57600", "115200"},
         "不支持43000"},
        {"usart_PS", "Frame23", {64, 24, 73, 22}, {"NONE", "ODD", "EVEN"}, "可设置为物理量或AD值显示"},
        {"usart_stop", "Frame24", {64, 24, 65, 22}, {"1.0", "1.5", "2.0"}, "PC端不支持1.5，可使用2.0停止位测试"},
    };
    for (const auto& expected : lists) {
        SCOPED_TRACE(expected.name);
        auto& list = rig.Get<QComboBox>(expected.name);
        EXPECT_EQ(list.parentWidget()->objectName(), expected.frame);
        EXPECT_EQ(list.geometry(), expected.geometry);
        EXPECT_DOUBLE_EQ(list.font().pointSizeF(), 10.5);
        EXPECT_EQ(list.toolTip(), QString::fromUtf8(expected.tooltip));
        // A QComboBox selects its first entry by itself when filled, so having no selection takes
        // a deliberate step. The list writes depend on it to ask the operator to choose first.
        EXPECT_EQ(list.currentIndex(), -1);
        QStringList items;
        for (int i = 0; i < list.count(); ++i)
            items << list.itemText(i);
        EXPECT_EQ(items, expected.items);
    }
}

} // namespace
