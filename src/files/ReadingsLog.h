#pragma once

#include "files/GrowingFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

// The log of temperature readings as CSV, for spreadsheets and scripts:
//
//   time,status,CH1,CH2,CH3,CH4,CH5,CH6,CH7,CH8
//   2026-05-01T12:00:00.000+02:00,read,25.3,,24.9,...
//   2026-05-01T12:00:01.000+02:00,missed,,,,,,,,
//
// The status says whether the row was read; the channel columns hold
// numbers only (°C, as the console shows them), a channel in error an empty
// cell, as are all cells of a missed row.

// ISO 8601 with milliseconds and the offset from UTC, so that times sort.
QString ReadingTime(const QDateTime& time);

QByteArray ReadingsCsvHeader();
// words: the channels' temperature registers, nullopt for a missed reading;
// unitsPerDegree as the block counts them (10 or 100).
QByteArray ReadingsCsvRow(const QDateTime& time, std::optional<std::span<const std::uint16_t>> words,
                          double unitsPerDegree);

// The log in a GrowingFile: the header put in place whole when opened, then
// a row at a time under the file's own name, each in the system's hands
// when Add returns, so that a crash loses at most the row being written.
// A log that cannot start leaves an older file of that name as it was; a
// row that cannot be written stops the log with every row before it kept.
class ReadingsLog {
public:
    ReadingsLog(const QString& target, double unitsPerDegree, std::FILE* standardOutput = stdout);

    std::optional<QString> Open();
    std::optional<QString> Add(const QDateTime& time, std::optional<std::span<const std::uint16_t>> words);
    std::optional<QString> Finish();

private:
    GrowingFile m_file;
    double m_unitsPerDegree;
};
