#pragma once

#include <QString>

#include <chrono>

// What a serial port adds to every exchange before the system hands the
// bytes over: a USB adapter's latency timer (FTDI's, 16 ms by default on
// Linux, read from sysfs), zero for a port without one (a built-in UART, a
// pty) or on a system that does not tell. `sysRoot` is there for tests.
std::chrono::milliseconds AdapterLatency(const QString& devicePath, const QString& sysRoot = QStringLiteral("/sys"));

// The least a wait fitted to the line allows on this port: the adapter's
// latency and a little for the system to schedule the reads.
inline constexpr std::chrono::milliseconds kSchedulingAllowance {2};
std::chrono::microseconds FitFloor(const QString& devicePath);
