#pragma once

#include "console/PanelHost.h"
#include "device/ValueEncoding.h"
#include "protocol/ByteFrame.h"

#include <QRect>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <span>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QWidget;

// Plumbing that every parameter panel shares: fonts, the station-prefixed
// send, the signed register load and the encoding of boxes before a write.

// Controls without a size of their own use the window's font. The frames set
// 10.5 pt for their captions, which Qt would hand down to their children, so
// these controls name the window's size explicitly.
inline constexpr double kWindowPoints = 14.25;
inline constexpr double kPanelPoints = 10.5;
inline constexpr double kSmallPoints = 9;

struct PanelButton {
    const char* name;
    const char* caption;
    int x, y, width, height;
    double points;
};

// A push button that runs onClick when pressed.
QPushButton* MakeAction(QWidget* parent, const PanelButton& button, std::function<void()> onClick);

// Red, bold 9 pt check box on a panel's top edge ("0.01度", "高阻值").
QCheckBox* MakeEdgeCheckBox(QWidget* parent, const char* name, const QString& caption, QRect geometry);

// Station digits followed by the literal go to SendRequest. Without digits
// nothing is sent: the host has already told the operator why.
void SendToStation(PanelHost& host, const QString& literal);

// The signed register at pos into DecodedValue through byte_to_Integer.
// False when the reply does not hold both bytes; DecodedValue is then untouched.
bool LoadSigned(PanelHost& host, const ByteFrame& reply, std::size_t pos);

// The unsigned register at pos as a decimal box text; the box keeps its text
// when the reply does not hold both bytes.
void ShowUnsigned(QLineEdit* box, const ByteFrame& reply, std::size_t pos);

void SetTexts(std::span<QLineEdit* const> boxes, const QString& text);

using RegisterEncoder = std::optional<RegisterBytes> (*)(const QString& text);

// A write of one or more channel registers: PendingKind 0 (its reply is only
// logged), then station digits, the literal and "HH LL" of every box in
// order. All boxes are encoded before anything is built; the first that
// cannot be is named to the operator (channel firstChannel + its index, in
// place of %1 in the message) and nothing is sent.
void WriteChannels(PanelHost& host, std::span<QLineEdit* const> boxes, int firstChannel, RegisterEncoder encode,
                   const char* message, const char* literal);
