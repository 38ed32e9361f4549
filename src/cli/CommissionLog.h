#pragma once

#include "unit/Commissioning.h"

#include <QByteArray>

// The log of a bus's units as commission keeps it, one CSV row a unit:
//
//   hardware_id,station,baud,time
//   5001,10,,2026-05-01T12:00:00.000+02:00
//   5002,11,19200,2026-05-01T12:00:41.250+02:00
//
// baud is empty when the run left each unit at its rate.
QByteArray CommissionLogHeader();
QByteArray CommissionLogRow(const Commissioned& unit);
