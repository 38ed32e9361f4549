#pragma once

#include "bus/StationScan.h"
#include "line/RtuMaster.h"

// What one read of a station's register brought back, as the bus scan
// judges it: an answer and its word, an exception and its code, a spoilt
// frame, or nothing (a late answer to the read before, or a frame nobody
// asked for, says nothing about this station). The caller deals with a line
// that failed; it reads as silence here.
ScanReading StationReadingOf(const Exchange& exchange);
