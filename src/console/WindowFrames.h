#pragma once

#include <QCoreApplication>
#include <QRect>

// A frame of the main window, which a panel fills with its own controls.
struct WindowFrame {
    const char* name;
    const char* caption; // Chinese, the source text of the window's translations
    QRect geometry;
    bool visible; // in the default view; the advanced view shows them all
};

// The window's frames, in the order it builds them. The panel tests build the
// same frames from this table, so their controls sit where the window's do.
inline constexpr WindowFrame kWindowFrames[] = {
    {"Frame3", QT_TRANSLATE_NOOP("frmMain", "实时温度(℃)"), {15, 135, 193, 300}, true},
    {"Frame2", QT_TRANSLATE_NOOP("frmMain", "偏移值设置"), {216, 135, 209, 300}, true},
    {"Frame4", QT_TRANSLATE_NOOP("frmMain", "传感器B值设置"), {432, 136, 242, 301}, true},
    {"Frame5", QT_TRANSLATE_NOOP("frmMain", "站地址设置"), {15, 441, 194, 57}, true},
    {"Frame7", QT_TRANSLATE_NOOP("frmMain", "波特率"), {216, 441, 207, 57}, true},
    {"Frame11", "ID", {432, 440, 209, 54}, true},
    {"Frame8", QT_TRANSLATE_NOOP("frmMain", "NTC阻值(Ω)"), {680, 136, 193, 300}, false},
    {"Frame24", QT_TRANSLATE_NOOP("frmMain", "停止位"), {680, 440, 193, 57}, false},
    {"Frame23", QT_TRANSLATE_NOOP("frmMain", "校验"), {880, 440, 209, 59}, false},
    {"Frame6", QT_TRANSLATE_NOOP("frmMain", "模块温度"), {1096, 440, 209, 57}, false},
};
