#pragma once

#include "console/PanelHost.h"
#include "device/Registers.h"
#include "device/Requests.h"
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

// The panels' texts are translated in one context, "Panel": the tables mark
// their Chinese source texts with QT_TRANSLATE_NOOP("Panel", ...).
inline constexpr const char* kPanelContext = "Panel";
QString PanelText(const char* source);

struct PanelButton {
    const char* name;
    const char* caption; // translated in kPanelContext
    int x, y, width, height;
    double points;
};

// A push button that runs onClick when pressed.
QPushButton* MakeAction(QWidget* parent, const PanelButton& button, std::function<void()> onClick);

// Red, bold 9 pt check box on a panel's top edge ("0.01度", "高阻值").
QCheckBox* MakeEdgeCheckBox(QWidget* parent, const char* name, const QString& caption, QRect geometry);

// The request, addressed to the station of the host's digits, goes to
// SendRequest. Without digits nothing is sent: the host has already told the
// operator why.
void SendToStation(PanelHost& host, RegisterRequest request);

// The signed register at pos into DecodedValue through byte_to_Integer.
// False when the reply does not hold both bytes; DecodedValue is then untouched.
bool LoadSigned(PanelHost& host, const ByteFrame& reply, std::size_t pos);

// The unsigned register at pos as a decimal box text; the box keeps its text
// when the reply does not hold both bytes.
void ShowUnsigned(QLineEdit* box, const ByteFrame& reply, std::size_t pos);

void SetTexts(std::span<QLineEdit* const> boxes, const QString& text);

using RegisterEncoder = std::optional<RegisterBytes> (*)(const QString& text);

// How a panel turns its boxes into register words: the encoding, the message
// for a box it cannot encode and, where a value of 0 must never reach the
// transmitter, the message that refuses it (nullptr: 0 is written like any
// value). In both messages %1 stands for the channel number.
struct ChannelValueRule {
    RegisterEncoder encode;
    const char* badValue;
    const char* zeroValue;
};

// A write of channel registers of a per-channel block: PendingKind Write (its
// reply is only logged), then one box is written to its channel's register
// (firstChannel, counted from 0), all eight to the whole block at once. All
// boxes are encoded before anything is built; the first that cannot be, or
// that the rule refuses, is named to the operator and nothing is sent.
void WriteChannels(PanelHost& host, Block block, std::span<QLineEdit* const> boxes, std::size_t firstChannel,
                   const ChannelValueRule& rule);
