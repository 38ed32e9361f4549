#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The console's controls are laid out at fixed positions in logical pixels
// (96 DPI), in the "宋体" face. These builders give each control its
// objectName, geometry, caption and font in one call; a size of 0 points
// keeps the parent's font.

inline constexpr const char* kSongFace = "宋体";

// Where the system has no face called 宋体, it is drawn with a Song face.
void SubstituteSongFace();

// 0x00BBGGRR as the design writes colours.
QColor BgrColor(std::uint32_t bgr);

QGroupBox* MakeFrame(QWidget* parent, const char* name, const QString& caption, QRect geometry, double points = 10.5);
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, QRect geometry, double points = 0);
QLineEdit* MakeTextBox(QWidget* parent, const char* name, const QString& text, QRect geometry, double points = 0,
                       bool centred = true);
QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items, QRect geometry, double points = 0);
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption, QRect geometry, double points = 0);
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry, double points = 0);

void SetTextColour(QWidget* control, const QColor& colour);

// Looks a control up by objectName below root and aborts with the name when
// it is missing, so a typo in a table fails at start-up, not as a dead button.
QWidget* RequireControl(QWidget* root, const QString& name);

template <typename T>
T* Require(QWidget* root, const QString& name)
{
    auto* control = qobject_cast<T*>(RequireControl(root, name));
    if (control == nullptr)
        qFatal("control %s has the wrong kind", qPrintable(name));
    return control;
}
