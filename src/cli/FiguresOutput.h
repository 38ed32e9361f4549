#pragma once

#include "cli/Output.h"
#include "line/LineFigures.h"

#include <QJsonObject>
#include <QString>

// tk47m --stats: the line's figures for people (a table a station, the
// response times since the port opened) or as one JSON object,
// {"stats": {...}}.

QJsonObject FiguresJson(const LineFigures& figures, const QString& port);

// On stderr, at the end of a command.
void ShowFigures(Output& output, const LineFigures& figures, const QString& port);

// One line for the whole line: "stats: 12 requests, 11 answers, ...".
QString FiguresSummary(const LineFigures& figures);

// Milliseconds to the microsecond, as the figures print them: "3.374".
double Milliseconds(std::chrono::microseconds time);
