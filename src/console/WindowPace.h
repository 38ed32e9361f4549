#pragma once

#include "line/FiguresFeed.h"

class QWidget;

// The pace of the main window's line as its port frame sets it: rate
// ("Combt"), stop bits ("StopBit") and parity ("Parity"); for the wire time
// of a frame.
LinePace WindowPace(QWidget& main);
