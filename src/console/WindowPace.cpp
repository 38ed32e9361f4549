/*
 * Works out the line's pace from what the port lists show at the time of the call.
 */
#include "console/WindowPace.h"

#include "console/ControlFactory.h"
#include "serial/WireTime.h"

#include <QComboBox>

LinePace WindowPace(QWidget& main)
{
    // With no rate selected the text is empty and the rate is 0.
    const int baud = Require<QComboBox>(&main, QStringLiteral("Combt"))->currentText().toInt();
    const double stopBits = Require<QComboBox>(&main, QStringLiteral("StopBit"))->currentIndex() == 1 ? 2.0 : 1.0;
    // Odd (1) and Even (2) each add a parity bit; None is 0.
    const bool parity = Require<QComboBox>(&main, QStringLiteral("Parity"))->currentIndex() > 0;
    return {BitsPerCharacter(parity, stopBits), baud};
}
